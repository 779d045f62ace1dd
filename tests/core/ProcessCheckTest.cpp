#include "core/ProcessCheck.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(ProcessCheckTest, NonPositiveAndMissingPidsAreNotAlive)
{
    // kill(0, 0) and kill(-1, 0) succeed for a process group or everyone: never "alive".
    EXPECT_FALSE(isProcessAlive(0));
    EXPECT_FALSE(isProcessAlive(-1));
    EXPECT_FALSE(isProcessAlive(-12345));
    EXPECT_FALSE(isProcessAlive(999'999'999));
    EXPECT_FALSE(isProcessAlive(qint64(1) << 40));
}

TEST(ProcessCheckTest, AnotherUsersProcessCountsAsAlive)
{
    EXPECT_TRUE(isProcessAlive(1));   // init: EPERM for a normal user, success for root
}

TEST(ProcessCheckTest, StartTimeTellsAReusedPidApart)
{
    const qint64 me = ::getpid();
    const auto started = processStartTime(me);
    ASSERT_TRUE(started.has_value());
    EXPECT_TRUE(isProcessAlive(me));
    EXPECT_TRUE(isProcessAlive(me, started->addSecs(120)));
    EXPECT_TRUE(isProcessAlive(me, started->addSecs(-120)));
    EXPECT_FALSE(isProcessAlive(me, started->addSecs(600)));
    EXPECT_FALSE(isProcessAlive(me, started->addSecs(-600)));
    EXPECT_FALSE(processStartTime(0).has_value());
}

TEST(ProcessCheckTest, AnEndedChildIsNotAlive)
{
    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(child.waitForStarted());
    const qint64 pid = child.processId();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_FALSE(isProcessAlive(pid));
}
