#include "sessions/SessionTransitions.h"

#include <QSet>

void SessionTransitions::update(const QHash<QString, QList<AgentSession>>& sessions, const QDateTime& now)
{
    QSet<QString> seen;
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it) {
        for (const AgentSession& session : it.value()) {
            const QString key = it.key() + QLatin1Char('|') + session.id;
            seen.insert(key);
            const auto previous = m_last.constFind(key);
            const bool known = previous != m_last.cend();
            const AgentSession::State before = known ? *previous : session.state;
            m_last.insert(key, session.state);
            if (!known || before == session.state)
                continue;

            const bool fresh = session.since.msecsTo(now) <= freshSeconds * 1000;
            std::optional<Event::Kind> kind;
            if (session.state == AgentSession::State::Waiting && fresh)
                kind = Event::Kind::NeedsYou;
            else if (session.state == AgentSession::State::Idle && before == AgentSession::State::Busy && fresh
                     && !session.interrupted)
                kind = Event::Kind::Finished;
            if (kind && onEvent)
                onEvent(Event{*kind, it.key(), session});
        }
    }
    for (auto it = m_last.begin(); it != m_last.end();) {
        if (seen.contains(it.key()))
            ++it;
        else
            it = m_last.erase(it);
    }
}
