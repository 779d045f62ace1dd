#include "platform/testing/ManualTimerSource.h"

#include <algorithm>

namespace platform {

class ManualTimerSource::Handle : public TimerHandle {
public:
    explicit Handle(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
    ~Handle() override { m_entry->alive = false; }

private:
    std::shared_ptr<Entry> m_entry;
};

std::unique_ptr<TimerHandle> ManualTimerSource::repeating(std::chrono::milliseconds interval, std::function<void()> tick)
{
    auto entry = std::make_shared<Entry>(Entry{interval, true, true, std::move(tick)});
    m_entries.push_back(entry);
    return std::make_unique<Handle>(entry);
}

std::unique_ptr<TimerHandle> ManualTimerSource::singleShot(std::chrono::milliseconds delay, std::function<void()> fire)
{
    auto entry = std::make_shared<Entry>(Entry{delay, false, true, std::move(fire)});
    m_entries.push_back(entry);
    return std::make_unique<Handle>(entry);
}

int ManualTimerSource::count(std::chrono::milliseconds interval) const
{
    int n = 0;
    for (const auto& entry : m_entries)
        if (entry->alive && (interval.count() < 0 || entry->interval == interval))
            ++n;
    return n;
}

int ManualTimerSource::fire(std::chrono::milliseconds interval)
{
    // Snapshot first: a callback may create or end timers.
    std::vector<std::shared_ptr<Entry>> due;
    for (const auto& entry : m_entries)
        if (entry->alive && entry->interval == interval)
            due.push_back(entry);
    int fired = 0;
    for (const auto& entry : due) {
        if (!entry->alive)
            continue;
        if (!entry->repeats)
            entry->alive = false;
        auto callback = entry->callback;
        callback();
        ++fired;
    }
    std::erase_if(m_entries, [](const auto& entry) { return !entry->alive; });
    return fired;
}

void ManualTimerSource::fire(std::chrono::milliseconds interval, int times)
{
    for (int i = 0; i < times; ++i)
        fire(interval);
}

} // namespace platform
