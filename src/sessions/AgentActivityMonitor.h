#pragma once

// What every session monitor offers: its current list of sessions, published
// on the GUI thread only when it changes, and start/stop.

#include "usage/AgentSession.h"

#include <QList>
#include <QObject>

#include <functional>

class AgentActivityMonitor : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QList<AgentSession>&)>;

    explicit AgentActivityMonitor(QObject* parent = nullptr) : QObject(parent) {}

    // The list last published; empty until the first read.
    const QList<AgentSession>& sessions() const { return m_sessions; }
    // Whether any listed session is working on a turn.
    bool isBusy() const;

    // Calls receiver at once with the current list, then with every list
    // published later, until context is destroyed or the connection is broken.
    QMetaObject::Connection subscribe(QObject* context, Receiver receiver);

    // Begins watching the tool; a second start restarts (the previous timers and
    // watches end first). GUI thread only.
    virtual void start() = 0;
    // Ends timers, watches and any read in flight (its result is dropped). The
    // last published list stays. Safe when not started.
    virtual void stop() = 0;

Q_SIGNALS:
    void sessionsChanged(const QList<AgentSession>& sessions);

protected:
    // Assigns and announces the list, only when it differs from the current one.
    void publish(QList<AgentSession> sessions);

private:
    QList<AgentSession> m_sessions;
};
