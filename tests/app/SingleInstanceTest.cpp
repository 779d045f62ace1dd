#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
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
