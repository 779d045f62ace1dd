#include "input/AccessibilityPermission.h"

#include "platform/Timers.h"

namespace input {

AccessibilityPermission::AccessibilityPermission(std::function<bool()> check, platform::TimerSource& timers,
                                                 std::function<void()> prompt, std::function<void()> openSettingsPage,
                                                 PollSchedule schedule, QObject* parent)
    : QObject(parent)
    , m_check(std::move(check))
    , m_timers(timers)
    , m_prompt(std::move(prompt))
    , m_openSettingsPage(std::move(openSettingsPage))
    , m_schedule(schedule)
    , m_trusted(m_check())
{
}

AccessibilityPermission::~AccessibilityPermission() = default;

void AccessibilityPermission::refresh()
{
    const bool trusted = m_check();
    if (trusted == m_trusted)
        return;
    m_trusted = trusted;
    Q_EMIT trustedChanged(trusted);
}

void AccessibilityPermission::schedulePoll()
{
    m_pollTimer.reset();
    const auto interval = m_trusted || m_pollAttempt >= m_schedule.fastAttempts ? m_schedule.slow : m_schedule.fast;
    // The handle dies with this object, so a tick never outlives the watcher.
    m_pollTimer = m_timers.singleShot(interval, [this] { tick(); });
}

void AccessibilityPermission::tick()
{
    ++m_pollAttempt;
    refresh();
    schedulePoll();
}

void AccessibilityPermission::request()
{
    if (m_prompt)
        m_prompt();
    refresh();
    m_pollAttempt = 0;
    schedulePoll();
}

void AccessibilityPermission::openSettings()
{
    if (m_openSettingsPage)
        m_openSettingsPage();
    m_pollAttempt = 0;
    schedulePoll();
}

void AccessibilityPermission::stop()
{
    m_pollTimer.reset();
}

} // namespace input
