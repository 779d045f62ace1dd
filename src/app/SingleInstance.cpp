#include "app/SingleInstance.h"

#include "core/Log.h"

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

// The runtime folder must be a real folder of ours that nobody else can enter.
bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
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
}

QString SingleInstance::defaultSocketPath()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/com.orvale.tallyvane/instance.sock");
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

bool SingleInstance::takeLock(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/instance.lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(Log::app).noquote() << "single instance: cannot open the lock file:" << std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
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
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    if (!isPrivateFolder(folder)) {
        // Without a private folder we cannot tell our own peers from others: run alone.
        qCWarning(Log::app).noquote() << "single instance: the runtime folder is not private; running alone";
        return Claim::Running;
    }

    if (takeLock(folder))
        return listen();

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
