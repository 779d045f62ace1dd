#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Keeps one running Tallyvane per user. The first instance takes a lock file in our private
// runtime folder and listens on a socket beside it; a later launch cannot take the lock, asks
// the holder to reopen (retrying briefly while the holder is still starting) and then exits.
// Only the lock holder ever removes or creates the socket, so two quick launches cannot both
// end up running.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Running,           // this process is the running instance
        AskedToReopen,     // another instance runs and was asked to reopen: exit
        HolderUnreachable, // another instance holds the lock but never answered: exit
    };

    // socketPath: where the running instance listens (a folder only we can enter); the lock
    // file is "instance.lock" in the same folder.
    // reopenRetryMs: how long a later launch keeps asking a holder that is still starting.
    explicit SingleInstance(QString socketPath, int reopenRetryMs = kReopenRetryMs, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();

    // The standard socket path below the runtime folder.
    static QString defaultSocketPath();

    static constexpr int kReopenRetryMs = 5000;
    static constexpr int kReopenRetryStepMs = 50;

Q_SIGNALS:
    // Another launch asked the running instance to reopen.
    void reopenRequested();

private:
    bool askRunningInstance();
    bool takeLock(const QString& folder);
    Claim listen();

    QString m_socketPath;
    int m_reopenRetryMs;
    QLocalServer* m_server = nullptr;
    int m_lockFd = -1;
};
