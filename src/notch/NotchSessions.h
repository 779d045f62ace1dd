#pragma once

// The live-session values the notch reads: one agent session, the aggregate
// state of a provider's sessions, and the shared session order.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct AgentSession {
    enum class State { Busy, Waiting, Idle };

    QString id;
    QString name;
    QString detail;
    State state = State::Idle;
    std::optional<QString> waitingFor;
    QDateTime since;
    std::optional<qint32> pid;
    std::optional<QString> bundleID;
    std::optional<QString> projectPath;
    QString threadID;

    bool operator==(const AgentSession&) const = default;
};

struct ActivitySummary {
    enum class State { Working, Waiting, Idle };

    State state = State::Idle;
    QList<AgentSession> sessions;

    // None for an empty list; waiting when any waits, else working when any
    // is busy, else idle.
    static std::optional<ActivitySummary> make(const QList<AgentSession>& sessions);
    bool operator==(const ActivitySummary&) const = default;
};

// Waiting first, then busy, then idle; within one state the later since first.
void sortSessions(QList<AgentSession>& sessions);
