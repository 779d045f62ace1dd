#pragma once

#include <QObject>
#include <QString>

#include <deque>

class QLocalServer;
class QLocalSocket;

// Keeps one running Tallyvane per user. The first instance takes a lock file in our private
// runtime folder and listens on a socket beside it; a later launch cannot take the lock, asks
// the holder to reopen (retrying briefly while the holder is still starting) and then exits.
// A lock file that cannot be used (a link, not a regular file, not ours) is reported as such,
// never taken for a running instance. A second lock in the data folder keeps out an instance
// started with another runtime folder (another session) on the same notes and settings; when
// that lock cannot be used either (a link, a folder, a read-only folder) the launch is refused
// the same way, as nothing would keep two sessions apart.
// Only the lock holder ever removes or creates the socket, so two quick launches cannot both
// end up running. The running instance holds at most kMaxPeers connections and drops any that
// says nothing for kPeerTimeoutMs, so idle or stuck clients cannot pile up descriptors.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Running,           // this process is the running instance
        AskedToReopen,     // another instance runs and was asked to reopen: exit
        HolderUnreachable, // another instance holds the lock but never answered: exit
        LockUnusable,      // a lock file (runtime or data folder) cannot be used: exit, see problem()
        DataInUse,         // another instance (another session) uses the same data: exit, see problem()
    };

    // socketPath: where the running instance listens (a folder only we can enter); the lock
    // file is "instance.lock" in the same folder.
    // reopenRetryMs: how long a later launch keeps asking a holder that is still starting.
    // peerTimeoutMs: how long the running instance waits for a connected peer's request.
    explicit SingleInstance(QString socketPath, int reopenRetryMs = kReopenRetryMs, QObject* parent = nullptr,
                            int peerTimeoutMs = kPeerTimeoutMs);
    ~SingleInstance() override;

    // The data folder's lock ("instance.lock" there); none (the default) checks no data folder.
    void setDataLockPath(const QString& path) { m_dataLockPath = path; }

    Claim claim();

    // Why the claim ended in LockUnusable or DataInUse: one sentence naming the file or folder
    // and what to do. Empty otherwise.
    const QString& problem() const { return m_problem; }

    // The standard socket path below the runtime folder.
    static QString defaultSocketPath();

    static constexpr int kReopenRetryMs = 5000;
    static constexpr int kReopenRetryStepMs = 50;
    // A later launch writes its request at once; a peer silent for this long is dropped.
    static constexpr int kPeerTimeoutMs = 3000;
    // The most peers held at once; a new one beyond it drops the oldest.
    static constexpr int kMaxPeers = 8;

    // The connected peers not yet answered (for tests).
    int peerCount() const { return int(m_peers.size()); }

Q_SIGNALS:
    // Another launch asked the running instance to reopen.
    void reopenRequested();

private:
    bool askRunningInstance();
    enum class Lock { Taken, Held, Unusable };
    Lock takeLock(const QString& path, int& fd, QString& sentence);
    Claim takeDataLock();
    void refuseUnusableLock(const QString& lockPath, const QString& sentence);
    Claim listen();
    void accept(QLocalSocket* peer);
    void drop(QLocalSocket* peer);

    QString m_socketPath;
    int m_reopenRetryMs;
    QLocalServer* m_server = nullptr;
    int m_lockFd = -1;
    int m_dataLockFd = -1;
    QString m_dataLockPath;
    QString m_problem;
    int m_peerTimeoutMs;
    std::deque<QLocalSocket*> m_peers; // oldest first
};
