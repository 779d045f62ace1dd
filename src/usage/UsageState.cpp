#include "usage/UsageState.h"

#include <algorithm>

void UsageState::setSnapshots(const QList<ProviderSnapshot>& snapshots)
{
    m_snapshots = snapshots;
    Q_EMIT snapshotsChanged();
    Q_EMIT changed();
}

void UsageState::setRefreshing(const QSet<QString>& refreshing)
{
    m_refreshing = refreshing;
    Q_EMIT refreshingChanged();
    Q_EMIT changed();
}

void UsageState::setSessions(const SessionMap& sessions)
{
    m_sessions = sessions;
    Q_EMIT sessionsChanged();
    Q_EMIT changed();
}

void UsageState::setThreadNames(const ThreadNameMap& names)
{
    m_threadNames = names;
    Q_EMIT threadNamesChanged();
    Q_EMIT changed();
}

QList<WorkingThread> UsageState::workingThreads(const QString& providerID) const
{
    return workingThreads(m_sessions.value(providerID), m_threadNames);
}

QList<WorkingThread> UsageState::workingThreads(const QList<AgentSession>& sessions, const ThreadNameMap& names)
{
    QList<AgentSession> busy;
    for (const AgentSession& session : sessions) {
        if (session.state == AgentSession::State::Busy)
            busy.append(session);
    }
    std::stable_sort(busy.begin(), busy.end(), [](const AgentSession& a, const AgentSession& b) { return a.since > b.since; });
    QList<WorkingThread> threads;
    for (const AgentSession& session : std::as_const(busy))
        threads.append({session.id, names.value(session.threadID, session.name)});
    return threads;
}

#include "moc_UsageState.cpp"
