#pragma once

#include "platform/Timers.h"

namespace platform {

// A timer source that only fires when a test says so.
class ManualTimerSource : public TimerSource {
public:
    std::unique_ptr<TimerHandle> repeating(std::chrono::milliseconds interval, std::function<void()> tick) override;
    std::unique_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override;

    // Live timers with this interval (any interval when negative).
    int count(std::chrono::milliseconds interval = std::chrono::milliseconds(-1)) const;
    // Fires every live timer with this interval once (in creation order); a
    // single shot ends after firing. Returns how many fired.
    int fire(std::chrono::milliseconds interval);
    // Fires the live timers with this interval n times in a row.
    void fire(std::chrono::milliseconds interval, int times);

private:
    struct Entry {
        std::chrono::milliseconds interval;
        bool repeats = false;
        bool alive = true;
        std::function<void()> callback;
    };
    class Handle;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace platform
