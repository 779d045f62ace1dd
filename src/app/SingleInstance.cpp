#include "app/SingleInstance.h"

#include "core/Log.h"
#include "platform/Paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kReopen[] = "reopen\n";
constexpr int kTimeoutMs = 1000;

} // namespace

SingleInstance::SingleInstance(QString socketPath, int reopenRetryMs, QObject* parent, int peerTimeoutMs)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_reopenRetryMs(reopenRetryMs), m_peerTimeoutMs(peerTimeoutMs)
{
}

SingleInstance::~SingleInstance()
{
    // The socket file goes first, while the lock still keeps other launches away from it.
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    if (m_dataLockFd >= 0)
        ::close(m_dataLockFd);
}

QString SingleInstance::defaultSocketPath()
{
    return platform::runtimeFolder() + QStringLiteral("/instance.sock");
}

bool SingleInstance::askRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    socket.write(kReopen);
    const bool written = socket.waitForBytesWritten(kTimeoutMs);
    socket.disconnectFromServer();
    return written;
}

SingleInstance::Lock SingleInstance::takeLock(const QString& path, int& fd, QString& why)
{
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        switch (errno) {
        case ELOOP:
            why = QStringLiteral("it is a symbolic link");
            break;
        case EISDIR:
            why = QStringLiteral("it is a folder");
            break;
        case EACCES:
        case EPERM:
            why = QStringLiteral("it belongs to another user or is not writable");
            break;
        default:
            why = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        return Lock::Unusable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        why = S_ISREG(st.st_mode) ? QStringLiteral("it belongs to another user")
                                  : QStringLiteral("it is not a regular file");
        ::close(fd);
        fd = -1;
        return Lock::Unusable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        fd = -1;
        if (error == EWOULDBLOCK)
            return Lock::Held;
        why = QString::fromLocal8Bit(std::strerror(error));
        return Lock::Unusable;
    }
    return Lock::Taken;
}

SingleInstance::Claim SingleInstance::takeDataLock()
{
    if (m_dataLockPath.isEmpty())
        return Claim::Running;
    const QString folder = QFileInfo(m_dataLockPath).absolutePath();
    QString why;
    // A data folder the user keeps elsewhere behind a link is still theirs to lock: the lock
    // file itself is what is checked.
    bool folderUsable = platform::ensurePrivateFolder(folder);
    if (!folderUsable) {
        const int error = errno;
        folderUsable = QFileInfo(folder).isDir();
        why = QString::fromLocal8Bit(std::strerror(error));
    }
    if (folderUsable) {
        int fd = -1;
        switch (takeLock(m_dataLockPath, fd, why)) {
        case Lock::Taken:
            m_dataLockFd = fd;
            return Claim::Running;
        case Lock::Held:
            m_problem = QStringLiteral("Another Tallyvane, started in another session, is already using %1. "
                                       "Quit that one, then start Tallyvane again.")
                            .arg(folder);
            qCWarning(Log::app).noquote() << "single instance: another instance uses the data folder" << folder;
            return Claim::DataInUse;
        case Lock::Unusable:
            break;
        }
    }
    // A lock nobody can take keeps no other session off the data: refused like the runtime lock.
    refuseUnusableLock(m_dataLockPath, why);
    return Claim::LockUnusable;
}

void SingleInstance::refuseUnusableLock(const QString& lockPath, const QString& why)
{
    m_problem = QStringLiteral("Tallyvane cannot use its lock file %1 (%2). Remove that file, then start "
                               "Tallyvane again.")
                    .arg(lockPath, why);
    qCWarning(Log::app).noquote() << "single instance: cannot use the lock file" << lockPath << "(" << why << ")";
}

SingleInstance::Claim SingleInstance::listen()
{
    // We hold the lock: a socket file left here is from a run that ended without removing it.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(Log::app).noquote() << "single instance: cannot listen for reopen requests:"
                                      << m_server->errorString();
        return Claim::Running;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection())
            accept(peer);
    });
    return Claim::Running;
}

void SingleInstance::accept(QLocalSocket* peer)
{
    while (int(m_peers.size()) >= kMaxPeers)
        drop(m_peers.front());
    m_peers.push_back(peer);
    // The request is one short line: a peer that sends more, or nothing in time, is dropped.
    peer->setReadBufferSize(64);
    auto* timeout = new QTimer(peer);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, this, [this, peer] { drop(peer); });
    timeout->start(m_peerTimeoutMs);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (peer->canReadLine()) {
            if (peer->readLine(64) == QByteArray(kReopen))
                Q_EMIT reopenRequested();
            drop(peer);
        } else if (peer->bytesAvailable() >= 64) {
            drop(peer);
        }
    });
    connect(peer, &QLocalSocket::disconnected, this, [this, peer] { drop(peer); });
}

void SingleInstance::drop(QLocalSocket* peer)
{
    const auto it = std::find(m_peers.begin(), m_peers.end(), peer);
    if (it == m_peers.end())
        return;
    m_peers.erase(it);
    peer->disconnect(this);
    peer->abort();
    peer->deleteLater();
}

SingleInstance::Claim SingleInstance::claim()
{
    const QString folder = QFileInfo(m_socketPath).absolutePath();
    if (!platform::ensureOwnPrivateFolder(folder)) {
        // Without a private folder we cannot tell our own peers from others: run alone (the
        // data folder's lock still keeps a second instance off the same data, or refuses).
        qCWarning(Log::app).noquote() << "single instance: the runtime folder" << folder
                                      << "is not a private folder of ours; running alone";
        return takeDataLock();
    }

    const QString lockPath = folder + QStringLiteral("/instance.lock");
    int fd = -1;
    QString why;
    switch (takeLock(lockPath, fd, why)) {
    case Lock::Taken: {
        m_lockFd = fd;
        const Claim data = takeDataLock();
        if (data == Claim::Running)
            return listen();
        // Refused: the lock goes back at once, so another launch here is refused the same way.
        ::close(m_lockFd);
        m_lockFd = -1;
        return data;
    }
    case Lock::Unusable:
        // Nobody can hold a lock on it, but a running instance may still answer.
        if (askRunningInstance())
            return Claim::AskedToReopen;
        refuseUnusableLock(lockPath, why);
        return Claim::LockUnusable;
    case Lock::Held:
        break;
    }

    // Another launch holds the lock; it may not be listening yet.
    const QDeadlineTimer deadline(m_reopenRetryMs);
    while (true) {
        if (askRunningInstance())
            return Claim::AskedToReopen;
        if (deadline.hasExpired())
            break;
        QThread::msleep(kReopenRetryStepMs);
    }
    qCWarning(Log::app).noquote() << "single instance: the running instance holds the lock but did not answer";
    return Claim::HolderUnreachable;
}

#include "moc_SingleInstance.cpp"
