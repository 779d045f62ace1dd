#include "sessions/AgentActivityMonitor.h"

#include <algorithm>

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

void AgentActivityMonitor::publish(QList<AgentSession> sessions)
{
    if (sessions == m_sessions)
        return;
    m_sessions = std::move(sessions);
    Q_EMIT sessionsChanged(m_sessions);
}
