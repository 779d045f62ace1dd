#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/file.h>
#include <unistd.h>

TEST(SingleInstance, SecondLaunchAsksTheFirstToReopen)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/run/instance.sock");

    SingleInstance first(socket);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Running);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    SingleInstance second(socket);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::AskedToReopen);
    EXPECT_TRUE(reopened.wait(2000));
}

TEST(SingleInstance, StaleSocketFromACrashedRunIsTakenOver)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/run/instance.sock");
    {
        SingleInstance crashed(socket);
        ASSERT_EQ(crashed.claim(), SingleInstance::Claim::Running);
    }
    // A socket file without a listener, as a crash leaves it: the next launch still starts.
    QFile(socket).open(QIODevice::WriteOnly);
    SingleInstance next(socket);
    EXPECT_EQ(next.claim(), SingleInstance::Claim::Running);
}

TEST(SingleInstance, TwoLaunchesStartedTogetherLeaveOneRunning)
{
    for (int round = 0; round < 5; ++round) {
        QTemporaryDir dir;
        const QString socket = dir.path() + QStringLiteral("/run/instance.sock");
        QProcess a;
        QProcess b;
        a.start(QStringLiteral(TV_SINGLE_INSTANCE_HELPER), {socket});
        b.start(QStringLiteral(TV_SINGLE_INSTANCE_HELPER), {socket});
        ASSERT_TRUE(a.waitForFinished(15000));
        ASSERT_TRUE(b.waitForFinished(15000));

        // Exactly one ran and heard the other's reopen; the other exited 0 after asking.
        const QByteArray outA = a.readAllStandardOutput();
        const QByteArray outB = b.readAllStandardOutput();
        EXPECT_EQ(a.exitCode(), 0) << round;
        EXPECT_EQ(b.exitCode(), 0) << round;
        EXPECT_EQ(int(outA.contains("running")) + int(outB.contains("running")), 1) << round;
        EXPECT_TRUE(outA.contains("reopened") || outB.contains("reopened")) << round;
    }
}

TEST(SingleInstance, AHolderThatNeverAnswersIsReportedNotJoined)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Another process holds the lock but listens nowhere (flock locks belong to the open file,
    // so a separate open in this process stands for another launch).
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/instance.lock")).constData(),
                          O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    SingleInstance late(folder + QStringLiteral("/instance.sock"), 200);
    EXPECT_EQ(late.claim(), SingleInstance::Claim::HolderUnreachable);
    ::close(fd);
}

namespace {

// A client that connects to the socket and then says nothing. The server accepts from its
// event loop, so while the listen queue is full the connect is retried after running it.
int idleClient(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (errno != EAGAIN)
            break;
        QCoreApplication::processEvents();
    }
    ::close(fd);
    return -1;
}

// True once the server has closed its end of the client's connection.
bool isDropped(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1)
        return false;
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

} // namespace

TEST(SingleInstance, IdlePeersAreBoundedAndDroppedWhileAReopenStillGetsThrough)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/run/instance.sock");
    SingleInstance running(socket, SingleInstance::kReopenRetryMs, nullptr, 300);
    ASSERT_EQ(running.claim(), SingleInstance::Claim::Running);
    QSignalSpy reopened(&running, &SingleInstance::reopenRequested);

    const int before = openDescriptors();
    std::vector<int> clients;
    for (int i = 0; i < 200; ++i) {
        const int fd = idleClient(socket);
        ASSERT_GE(fd, 0) << i;
        clients.push_back(fd);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The 200 client ends are ours; the server side holds no more than its cap.
    EXPECT_LE(running.peerCount(), SingleInstance::kMaxPeers);
    EXPECT_LE(openDescriptors() - before, 200 + SingleInstance::kMaxPeers + 4);

    // A real request among the idle peers is still heard.
    SingleInstance second(socket);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::AskedToReopen);
    EXPECT_TRUE(reopened.wait(2000));

    // The silent ones are dropped once their time is up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return running.peerCount() == 0; }, 3000));
    QCoreApplication::processEvents();
    int dropped = 0;
    for (const int fd : clients) {
        dropped += isDropped(fd) ? 1 : 0;
        ::close(fd);
    }
    EXPECT_EQ(dropped, int(clients.size()));
}
