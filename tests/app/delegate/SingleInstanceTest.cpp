#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

TEST(SingleInstance, SecondLaunchAsksTheFirstToReopen)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/run/instance.sock");

    SingleInstance first(socket);
    ASSERT_TRUE(first.claim());
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    SingleInstance second(socket);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(reopened.wait(2000));
}

TEST(SingleInstance, StaleSocketFromACrashedRunIsTakenOver)
{
    QTemporaryDir dir;
    const QString socket = dir.path() + QStringLiteral("/run/instance.sock");
    {
        SingleInstance crashed(socket);
        ASSERT_TRUE(crashed.claim());
    }
    // The server is gone but may leave its file behind; a new launch must still start.
    SingleInstance next(socket);
    EXPECT_TRUE(next.claim());
}
