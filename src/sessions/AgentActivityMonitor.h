#pragma once

// What every session monitor offers and how every one runs: a read off the GUI thread at
// start and then every interval (and whenever else the monitor watches something), whose
// list is published on the GUI thread only when it changes.

#include "core/BackgroundRead.h"
#include "usage/AgentSession.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {
class Clock;
class TimerHandle;
class TimerSource;
}

class AgentActivityMonitor : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QList<AgentSession>&)>;

    ~AgentActivityMonitor() override;

    // The list last published; empty until the first read.
    const QList<AgentSession>& sessions() const { return m_sessions; }
    // Whether any listed session is working on a turn.
    bool isBusy() const;

    // Calls receiver at once with the current list, then with every list
    // published later, until context is destroyed or the connection is broken.
    QMetaObject::Connection subscribe(QObject* context, Receiver receiver);

    // Begins watching the tool: one read at once, then one every interval; a second start
    // restarts (the previous timers and watches end first). GUI thread only.
    void start();
    // Ends timers, watches and any read in flight (its result is dropped). The
    // last published list stays. Safe when not started.
    void stop();
    // One background read, unless one is still running (then its result stands).
    void refresh();

Q_SIGNALS:
    void sessionsChanged(const QList<AgentSession>& sessions);

protected:
    // What a read hands back to the GUI thread, to be run there.
    using Delivery = std::function<void()>;

    AgentActivityMonitor(platform::Clock& clock, platform::TimerSource& timers, std::chrono::milliseconds interval,
                         QObject* parent);

    // Starts one read: takes what it needs on the GUI thread and hands the rest to
    // readAndPublish or readInBackground.
    virtual void read() = 0;
    // What the monitor watches besides its timer: begun after the first read at start,
    // ended by stop().
    virtual void startWatching() {}
    virtual void stopWatching() {}

    // Runs scan off the GUI thread, unless a read is in flight, and publishes its list.
    void readAndPublish(std::function<QList<AgentSession>()> scan);
    // Runs read off the GUI thread, unless a read is in flight; what it returns runs on the
    // GUI thread, unless the monitor stopped or went away since.
    void readInBackground(std::function<Delivery()> read);
    // Assigns and announces the list, only when it differs from the current one.
    void publish(QList<AgentSession> sessions);

    platform::Clock& clock() const { return m_clock; }
    platform::TimerSource& timers() const { return m_timers; }

private:
    platform::Clock& m_clock;
    platform::TimerSource& m_timers;
    std::chrono::milliseconds m_interval;
    std::unique_ptr<platform::TimerHandle> m_timer;
    BackgroundRead<Delivery> m_reader;
    QList<AgentSession> m_sessions;
};
