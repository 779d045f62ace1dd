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

// The first thing that exists on the way up from `path`, `path` included (a dangling link
// counts: it stands in the way as much as a file does).
QString existingOnTheWay(QString path)
{
    while (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink() && path != QStringLiteral("/"))
        path = QFileInfo(path).absolutePath();
    return path;
}

bool folderWritable(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

QString whyFolderNotWritable(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) != 0 && errno == EROFS
               ? QStringLiteral("it is on a read-only file system")
               : QStringLiteral("it is not writable for you");
}

// What stands in the way of the lock file at `lockPath`, given why it could not be opened or
// used (`error`: EPERM for another user's file, EINVAL for something that is not a file), and
// what the person can do about it. A remedy that changes the folder (moving or removing what is
// in the lock's place) first asks for the folder to be made writable when it is not.
QString unusableLockSentence(const QString& lockPath, int error)
{
    const QString folder = QFileInfo(lockPath).absolutePath();
    const QFileInfo lock(lockPath);
    const bool present = lock.exists() || lock.isSymLink();
    const auto clear = [](const QString& what, const QString& remedy, const QString& within) -> QString {
        const QString first = folderWritable(within) ? QString()
                                               : QStringLiteral("make the folder %1 writable (%2), ")
                                                     .arg(within, whyFolderNotWritable(within));
        QString todo = first + remedy + QStringLiteral(", then start Tallyvane again.");
        todo[0] = todo[0].toUpper();
        return what + QLatin1Char(' ') + todo;
    };
    if (!present) {
        // Nothing there: the folder it goes in (or the nearest one on the way that exists, when
        // that folder is missing too) must let us make it.
        const QString base = existingOnTheWay(folder);
        if (!QFileInfo(base).isDir())
            return clear(QStringLiteral("Something other than a folder stands at %1, on the way to Tallyvane's "
                                        "lock file %2.")
                             .arg(base, lockPath),
                         QStringLiteral("move it away"), QFileInfo(base).absolutePath());
        if (error == EACCES || error == EPERM || error == EROFS || error == ENOENT || !folderWritable(base))
            return QStringLiteral("Tallyvane cannot create its lock file %1: the folder %2 must be writable "
                                  "(%3). Make it writable, then start Tallyvane again.")
                .arg(lockPath, base, whyFolderNotWritable(base));
    } else if (lock.isSymLink()) {
        return clear(QStringLiteral("A symbolic link stands where Tallyvane's lock file goes: %1.").arg(lockPath),
                     QStringLiteral("remove that link"), folder);
    } else if (lock.isDir()) {
        return clear(QStringLiteral("A folder stands where Tallyvane's lock file goes: %1.").arg(lockPath),
                     QStringLiteral("move that folder away"), folder);
    } else if (!lock.isFile()) {
        return clear(QStringLiteral("Something other than a file stands where Tallyvane's lock file goes: %1.")
                         .arg(lockPath),
                     QStringLiteral("move it away"), folder);
    } else if (error == EPERM || lock.ownerId() != ::geteuid()) {
        return clear(QStringLiteral("Tallyvane's lock file %1 belongs to another user.").arg(lockPath),
                     QStringLiteral("remove that file"), folder);
    } else if (error == EROFS) {
        return QStringLiteral("Tallyvane cannot write its lock file %1: the folder %2 must be writable (it is on "
                              "a read-only file system). Make it writable, then start Tallyvane again.")
            .arg(lockPath, folder);
    } else if (error == EACCES) {
        return clear(QStringLiteral("Tallyvane's lock file %1 is not writable.").arg(lockPath),
                     QStringLiteral("remove that file"), folder);
    }
    return QStringLiteral("Tallyvane cannot use its lock file %1 (%2). Start Tallyvane again once that is put "
                          "right.")
        .arg(lockPath, QString::fromLocal8Bit(std::strerror(error)));
}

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

SingleInstance::Lock SingleInstance::takeLock(const QString& path, int& fd, QString& sentence)
{
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        sentence = unusableLockSentence(path, errno);
        return Lock::Unusable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        sentence = unusableLockSentence(path, S_ISREG(st.st_mode) ? EPERM : EINVAL);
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
        sentence = unusableLockSentence(path, error);
        return Lock::Unusable;
    }
    return Lock::Taken;
}

SingleInstance::Claim SingleInstance::takeDataLock()
{
    if (m_dataLockPath.isEmpty())
        return Claim::Running;
    const QString folder = QFileInfo(m_dataLockPath).absolutePath();
    QString sentence;
    // A data folder the user keeps elsewhere behind a link is still theirs to lock: the lock
    // file itself is what is checked.
    bool folderUsable = platform::ensurePrivateFolder(folder);
    if (!folderUsable) {
        const int error = errno;
        folderUsable = QFileInfo(folder).isDir();
        // The folder is missing and cannot be made: the lock in it cannot be made either.
        sentence = unusableLockSentence(m_dataLockPath, error == ENOTDIR || error == EEXIST ? ENOENT : error);
    }
    if (folderUsable) {
        int fd = -1;
        switch (takeLock(m_dataLockPath, fd, sentence)) {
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
    refuseUnusableLock(m_dataLockPath, sentence);
    return Claim::LockUnusable;
}

void SingleInstance::refuseUnusableLock(const QString& lockPath, const QString& sentence)
{
    m_problem = sentence;
    qCWarning(Log::app).noquote() << "single instance: cannot use the lock file" << lockPath << ":" << sentence;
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
    QString sentence;
    switch (takeLock(lockPath, fd, sentence)) {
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
        refuseUnusableLock(lockPath, sentence);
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
