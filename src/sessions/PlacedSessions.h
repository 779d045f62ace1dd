#pragma once

// The live sessions as the windows show them: each session monitor's last list, by
// monitor name, with every session's window and Space added by a placer (Space
// switching sets one while it runs; without it no session has a place), merged into
// the usage state's sessions by provider. GUI thread.

#include "usage/AgentSession.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class UsageState;

class PlacedSessions {
public:
    // Copies of the sessions, each with its place or none.
    using Placer = std::function<QList<AgentSession>(const QList<AgentSession>&)>;

    explicit PlacedSessions(UsageState& usage);

    // Places every list received from now on.
    void setPlacer(Placer placer);
    // One monitor published its list: it is placed and replaces that monitor's sessions.
    void receive(const QString& name, const QList<AgentSession>& sessions);
    // Places every monitor's last list again (the places may have moved).
    void placeAgain();

    // Each monitor's last list as it published it.
    const QHash<QString, QList<AgentSession>>& received() const { return m_received; }

private:
    QList<AgentSession> place(const QList<AgentSession>& sessions) const;

    UsageState& m_usage;
    Placer m_placer;
    QHash<QString, QList<AgentSession>> m_received;
};
