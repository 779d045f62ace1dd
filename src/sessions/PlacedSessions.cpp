#include "sessions/PlacedSessions.h"

#include "usage/UsageState.h"

PlacedSessions::PlacedSessions(UsageState& usage) : m_usage(usage) {}

void PlacedSessions::setPlacer(Placer placer)
{
    m_placer = std::move(placer);
}

void PlacedSessions::receive(const QString& name, const QList<AgentSession>& sessions)
{
    m_received.insert(name, sessions);
    SessionMap all = m_usage.sessions();
    all.insert(name, place(sessions));
    m_usage.setSessions(all);
}

void PlacedSessions::placeAgain()
{
    SessionMap all = m_usage.sessions();
    for (auto it = m_received.cbegin(); it != m_received.cend(); ++it)
        all.insert(it.key(), place(it.value()));
    m_usage.setSessions(all);
}

QList<AgentSession> PlacedSessions::place(const QList<AgentSession>& sessions) const
{
    if (m_placer)
        return m_placer(sessions);
    QList<AgentSession> unplaced = sessions;
    for (AgentSession& session : unplaced)
        session.place.reset();
    return unplaced;
}
