#pragma once

#include "platform/PointerMotion.h"

namespace platform {

// Test double: refuses like the unavailable one until a test makes it available, then
// keeps the armed watch for the test to fire.
class ManualPointerMotion final : public PointerMotion {
public:
    bool arm(std::function<void()> moved) override
    {
        if (!available)
            return false;
        m_moved = std::move(moved);
        return true;
    }
    void disarm() override { m_moved = nullptr; }

    bool isArmed() const { return bool(m_moved); }
    // The pointer moved: calls the armed watch once. False when none was armed.
    bool move()
    {
        const std::function<void()> moved = std::exchange(m_moved, nullptr);
        if (moved)
            moved();
        return bool(moved);
    }

    bool available = false;

private:
    std::function<void()> m_moved;
};

} // namespace platform
