#pragma once

// System-wide keyboard facilities: global hot keys and the raw key stream that modifier
// double taps are detected from. Keys and modifiers are X keysyms and X modifier masks
// (ShiftMask 1, ControlMask 4, Mod1Mask 8, Mod4Mask 64); callbacks run on the GUI thread.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class GlobalHotKeys {
public:
    virtual ~GlobalHotKeys() = default;

    // Grabs keysym with exactly these modifiers (Caps Lock and Num Lock states included),
    // whatever window has focus; pressed fires once per press (never on release or
    // auto-repeat). Answers 0 on success, else the refusal code (an X error such as
    // BadAccess 10 when another client holds the key, or -1 when the key does not exist
    // or no display is available).
    virtual int registerHotKey(std::uint32_t keysym, unsigned int modifiers, std::function<void()> pressed) = 0;
    // Releases every key this object registered.
    virtual void unregisterAll() = 0;
};

struct RawKeyEvent {
    std::uint32_t keysym = 0; // level-0 keysym of the key (Shift_L, a, F5, …)
    bool isDown = false;
    double timestamp = 0;     // seconds on the server's clock
    unsigned int held = 0;    // modifier mask held after this event
};

// Every key press and release in the session, whoever has focus. Nothing is consumed.
class KeyEventTap {
public:
    virtual ~KeyEventTap() = default;

    // Starts delivering to onEvent; false when the system gives no such stream.
    virtual bool start(std::function<void(const RawKeyEvent&)> onEvent) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// Where neither exists (a non-X11 session): every registration is refused, no tap starts.
class UnavailableHotKeys final : public GlobalHotKeys {
public:
    int registerHotKey(std::uint32_t, unsigned int, std::function<void()>) override { return -1; }
    void unregisterAll() override {}
};
class UnavailableKeyEventTap final : public KeyEventTap {
public:
    bool start(std::function<void(const RawKeyEvent&)>) override { return false; }
    void stop() override {}
    bool isRunning() const override { return false; }
};

} // namespace platform
