#pragma once

#include "platform/SwipeGestures.h"

namespace platform {

// Test double: the test sends swipe events and reads what the filter answered.
class RecordingSwipeGestures final : public SwipeGestures {
public:
    bool isAvailable() const override { return available; }
    bool start(Filter filter) override;
    void stop() override { m_filter = nullptr; }
    bool isRunning() const override { return bool(m_filter); }
    void setGrabbing(bool on) override { grabbing = on; }
    bool isGrabbing() const override { return grabbing; }

    // The filter's answer: swallowed (true); false when not running.
    bool send(const SwipeGestureEvent& event);

    bool available = true;
    bool grabbing = false;
    int starts = 0;

private:
    Filter m_filter;
};

} // namespace platform
