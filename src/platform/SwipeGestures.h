#pragma once

// Touchpad swipe gestures taken over from the rest of the session (XInput 2.4 gesture
// grabs on X11). GUI thread only.

#include <functional>
#include <memory>

namespace platform {

// One event of a swipe, as the engine that takes swipes over reads it.
struct SwipeGestureEvent {
    enum class Phase { began = 1, changed = 2, ended = 4, cancelled = 8, other = 0 };

    Phase phase = Phase::other;
    int fingers = 0;
    // Horizontal progress of this update (changed), or of the last one (ended), toward
    // the desktop on the right when above 0: the content follows the fingers, so
    // fingers moving left give a positive progress.
    double progress = 0;
    // Horizontal speed at the end of the swipe (ended), same sign rule.
    double velocity = 0;
    // Sent by a program rather than made by the device.
    bool synthetic = false;
};

class SwipeGestures {
public:
    // Answers whether the event is swallowed (true) or left to the session (false).
    using Filter = std::function<bool(const SwipeGestureEvent&)>;

    virtual ~SwipeGestures() = default;

    // The system offers swipe gestures that can be taken over.
    virtual bool isAvailable() const = 0;
    // Delivers swipes to filter while the grab is on; false when unavailable.
    virtual bool start(Filter filter) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Takes swipes away from every other window (true) or leaves them alone (false).
    // WORKAROUND: X11 cannot hand a grabbed gesture back to the window below, so a
    // swipe the filter passes while the grab is on is dropped; the grab is therefore
    // held only while swipes are to be taken over.
    virtual void setGrabbing(bool on) = 0;
    virtual bool isGrabbing() const = 0;
};

class UnavailableSwipeGestures final : public SwipeGestures {
public:
    bool isAvailable() const override { return false; }
    bool start(Filter) override { return false; }
    void stop() override {}
    bool isRunning() const override { return false; }
    void setGrabbing(bool) override {}
    bool isGrabbing() const override { return false; }
};

} // namespace platform
