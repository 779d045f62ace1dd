#include "sessions/AgentActivityMonitor.h"

#include "platform/Timers.h"

#include <algorithm>

AgentActivityMonitor::AgentActivityMonitor(platform::Clock& clock, platform::TimerSource& timers,
                                           std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), m_clock(clock), m_timers(timers), m_interval(interval)
{
}

AgentActivityMonitor::~AgentActivityMonitor()
{
    stop();
}

bool AgentActivityMonitor::isBusy() const
{
    return std::any_of(m_sessions.begin(), m_sessions.end(),
                       [](const AgentSession& s) { return s.state == AgentSession::State::Busy; });
}

QMetaObject::Connection AgentActivityMonitor::subscribe(QObject* context, Receiver receiver)
{
    receiver(m_sessions);
    return connect(this, &AgentActivityMonitor::sessionsChanged, context,
                   [receiver = std::move(receiver)](const QList<AgentSession>& sessions) { receiver(sessions); });
}

void AgentActivityMonitor::start()
{
    stop();
    refresh();
    startWatching();
    m_timer = m_timers.repeating(m_interval, [this] { refresh(); });
}

void AgentActivityMonitor::stop()
{
    m_reader.cancel();
    m_timer.reset();
    stopWatching();
}

void AgentActivityMonitor::refresh()
{
    read();
}

void AgentActivityMonitor::readAndPublish(std::function<QList<AgentSession>()> scan)
{
    readInBackground([this, scan = std::move(scan)]() -> Delivery {
        return [this, sessions = scan()]() mutable { publish(std::move(sessions)); };
    });
}

void AgentActivityMonitor::readInBackground(std::function<Delivery()> read)
{
    // The reader delivers nothing once it is cancelled (stop, which the destructor calls) or
    // gone with the monitor, so a delivery may call back into this monitor.
    m_reader.run(std::move(read), [](Delivery delivery) { delivery(); });
}

void AgentActivityMonitor::publish(QList<AgentSession> sessions)
{
    if (sessions == m_sessions)
        return;
    m_sessions = std::move(sessions);
    Q_EMIT sessionsChanged(m_sessions);
}

#include "moc_AgentActivityMonitor.cpp"
