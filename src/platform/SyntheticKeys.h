#pragma once

// Key presses posted into the session as if typed (copy, paste, Return into another
// application's window), and the modifiers the user holds right now. Keys are X keysyms,
// modifiers X masks (ShiftMask 1, ControlMask 4).

#include <QList>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class SyntheticKeys {
public:
    virtual ~SyntheticKeys() = default;

    // Presses the modifiers, then the key, then releases them all, to whatever window
    // has the keyboard; false when nothing could be posted.
    virtual bool post(std::uint32_t keysym, unsigned int modifiers) = 0;
    // The modifier mask of the keys held down now (Shift, Control, Alt, Super).
    virtual unsigned int heldModifiers() = 0;
    // Whether another program holds the whole keyboard (an active grab), as a password
    // prompt or a screen locker does: keys posted now would go to it.
    virtual bool isKeyboardHeldElsewhere() = 0;
};

class UnavailableSyntheticKeys final : public SyntheticKeys {
public:
    bool post(std::uint32_t, unsigned int) override { return false; }
    unsigned int heldModifiers() override { return 0; }
    bool isKeyboardHeldElsewhere() override { return false; }
};

} // namespace platform
