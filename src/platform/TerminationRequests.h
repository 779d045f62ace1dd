#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// Requests from outside the process to end it or to save before the desktop session ends.
// Both arrive as signals on the GUI thread.
class TerminationRequests : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The process is asked to end (SIGTERM, SIGINT, SIGHUP): save and quit, asking nothing.
    void terminateRequested();
    // The session manager asks to save before the user logs out; the session may end right
    // after, or the logout may be cancelled and the app keep running.
    void saveRequested();
};

// SIGTERM, SIGINT and SIGHUP through a self-pipe into the event loop, and the session
// manager's commit-data request of the Qt application. One per process (the signal
// handlers are process-wide); put the default handlers back when it goes.
class LinuxTerminationRequests final : public TerminationRequests {
    Q_OBJECT
public:
    explicit LinuxTerminationRequests(QObject* parent = nullptr);
    ~LinuxTerminationRequests() override;

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
