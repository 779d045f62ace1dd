#include "usage/AgentSession.h"

#include <algorithm>

AgentSession AgentSession::withState(State newState, const QDateTime& newSince) const
{
    AgentSession copy = *this;
    copy.state = newState;
    copy.since = newSince;
    return copy;
}

std::optional<ActivitySummary> ActivitySummary::make(const QList<AgentSession>& sessions)
{
    if (sessions.isEmpty())
        return std::nullopt;
    const auto has = [&](AgentSession::State state) {
        return std::any_of(sessions.begin(), sessions.end(), [&](const AgentSession& s) { return s.state == state; });
    };
    ActivitySummary summary;
    summary.sessions = sessions;
    if (has(AgentSession::State::Waiting))
        summary.state = State::Waiting;
    else if (has(AgentSession::State::Busy))
        summary.state = State::Working;
    else
        summary.state = State::Idle;
    return summary;
}

void sortSessions(QList<AgentSession>& sessions)
{
    const auto rank = [](AgentSession::State state) {
        switch (state) {
        case AgentSession::State::Waiting: return 0;
        case AgentSession::State::Busy: return 1;
        case AgentSession::State::Idle: return 2;
        }
        return 2;
    };
    std::stable_sort(sessions.begin(), sessions.end(), [&](const AgentSession& a, const AgentSession& b) {
        if (rank(a.state) != rank(b.state))
            return rank(a.state) < rank(b.state);
        return a.since > b.since;
    });
}
