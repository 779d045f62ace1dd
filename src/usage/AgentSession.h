#pragma once

// The live-session model every session monitor publishes: one agent session,
// where its window is, the aggregate state of a list of sessions, and the
// shared session order.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Where a live session's window is: its desktop among the desktops of its
// screen (from 0), that screen's desktop count, the window's owner process and
// the window id. Filled in by the application, never by a monitor.
struct SessionPlace {
    int spaceIndex = 0;
    int spaceCount = 0;
    qint32 ownerPID = 0;
    quint32 windowNumber = 0;

    bool operator==(const SessionPlace&) const = default;
};

struct AgentSession {
    // Busy: the agent works on a turn. Waiting: it needs the user (a question
    // or a permission). Idle: the turn is over or nothing happens.
    enum class State { Busy, Waiting, Idle };

    // The tool's prefix and a dot, then the tool's key: "claude.<pid>",
    // "codex.<thread id>", …; unique across monitors.
    QString id;
    QString name;
    QString detail;
    State state = State::Idle;
    // Idle only: the person stopped the turn, so it did not finish.
    bool interrupted = false;
    std::optional<QString> waitingFor;
    QDateTime since;
    std::optional<qint32> pid;
    std::optional<QString> bundleID;
    std::optional<SessionPlace> place;
    std::optional<QString> projectPath;
    // The tool's prefix and a colon, then the conversation key: joins a live
    // session to the catalog's thread of the same conversation.
    QString threadID;

    // A copy with the state and its start replaced, every other field kept.
    AgentSession withState(State newState, const QDateTime& newSince) const;

    bool operator==(const AgentSession&) const = default;
};

// One ring's or row's state: a list of sessions folded into one (its Working is a session's Busy).
struct ActivitySummary {
    enum class State { Working, Waiting, Idle };

    State state = State::Idle;
    QList<AgentSession> sessions;

    // None for an empty list; waiting when any waits, else working when any
    // is busy, else idle. The list is kept as given.
    static std::optional<ActivitySummary> make(const QList<AgentSession>& sessions);
    bool operator==(const ActivitySummary&) const = default;
};

// Waiting first, then busy, then idle; within one state the later since first.
void sortSessions(QList<AgentSession>& sessions);
