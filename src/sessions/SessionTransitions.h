#pragma once

// Notices the two changes a user wants to hear about across every monitor's
// sessions: a turn that finished (busy to idle, unless the person interrupted
// it) and a session that now needs the user (to waiting). Only fresh changes
// count: a change whose since lies more than 30 s back (a session first read
// long after it changed) raises nothing. GUI thread only; no timer, no input
// or output.

#include "usage/AgentSession.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class SessionTransitions {
public:
    static constexpr qint64 freshSeconds = 30;

    struct Event {
        enum class Kind { Finished, NeedsYou };
        Kind kind = Kind::Finished;
        QString providerID; // the monitor key the session was published under
        AgentSession session;

        bool operator==(const Event&) const = default;
    };

    // Called during update(), once per event; events found while unset are dropped.
    std::function<void(const Event&)> onEvent;

    // sessions: each monitor's list under its key ("claude", "claude-<slug>",
    // "codex", …); now: taken just before the call. The first sighting of a
    // session raises nothing; a session absent from one update is forgotten.
    void update(const QHash<QString, QList<AgentSession>>& sessions, const QDateTime& now);

private:
    QHash<QString, AgentSession::State> m_last;
};
