#pragma once

// The pointer's next movement anywhere on the display, told once: a watch on the pointer
// that costs nothing while the pointer stands still, so what follows the pointer need not
// ask where it is several times a second while nobody touches the mouse.

#include <functional>
#include <memory>
#include <utility>

namespace platform {

class PointerMotion {
public:
    virtual ~PointerMotion() = default;

    // Calls moved once, on the GUI thread, when the pointer next moves (replacing a watch
    // that was armed before). False when the display cannot tell: nothing will be called.
    virtual bool arm(std::function<void()> moved) = 0;
    // Ends an armed watch without calling it. Safe when none is armed.
    virtual void disarm() = 0;
};

// Where the display cannot tell (not X11, no XInput 2): every arm is refused.
class UnavailablePointerMotion final : public PointerMotion {
public:
    bool arm(std::function<void()>) override { return false; }
    void disarm() override {}
};

} // namespace platform
