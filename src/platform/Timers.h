#pragma once

// Timers through one seam, so refresh ticks, watches, time limits and delays
// are driven by hand in tests instead of by waiting.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// A scheduled timer; destroying the handle stops it (also from inside its own callback).
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};

class TimerSource {
public:
    virtual ~TimerSource() = default;

    // Calls tick every interval on the calling (GUI) thread until the handle is destroyed.
    virtual std::unique_ptr<TimerHandle> repeating(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    // Calls fire once after delay unless the handle is destroyed first.
    virtual std::unique_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

};

// QTimer on the current thread's event loop.
class QtTimerSource final : public TimerSource {
public:
    std::unique_ptr<TimerHandle> repeating(std::chrono::milliseconds interval, std::function<void()> tick) override;
    std::unique_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override;
};

} // namespace platform
