#include "core/BoundedProcess.h"

#include <QCoroTask>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;
using ProcessFailure = BoundedProcess::Failure;

namespace {

BoundedProcess::Result shell(const QString& script, std::optional<QByteArray> input = std::nullopt,
                             qint64 limit = 1024, std::chrono::milliseconds timeout = 5s)
{
    return QCoro::waitFor(
        BoundedProcess::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, std::move(input), limit, timeout));
}

} // namespace

TEST(BoundedProcessTest, ReturnsStandardOutputOfACleanExit)
{
    const auto result = QCoro::waitFor(BoundedProcess::run(
        QStringLiteral("/bin/echo"), {QStringLiteral("two words"), QStringLiteral("$HOME;|x")}, std::nullopt, 1024, 5s));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.output, QByteArray("two words $HOME;|x\n"));   // arguments reach the child untouched
    EXPECT_EQ(result.value(), result.output);
}

TEST(BoundedProcessTest, InputReachesTheChildAndNoInputIsEndOfFile)
{
    EXPECT_EQ(shell(QStringLiteral("cat"), QByteArray("hello\n")).output, QByteArray("hello\n"));
    const auto empty = shell(QStringLiteral("cat"));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.output.isEmpty());
    // A child that ignores a large input still succeeds on its own exit.
    EXPECT_TRUE(shell(QStringLiteral("exit 0"), QByteArray(4 * 1024 * 1024, 'i')).ok());
}

TEST(BoundedProcessTest, StderrNonZeroExitAndSignalsFail)
{
    struct Expectation {
        const char* script;
        int status;
    };
    for (const Expectation& e : {Expectation{"echo oops >&2", 0}, Expectation{"exit 3", 3},
                                 Expectation{"kill -TERM $$", SIGTERM}}) {
        SCOPED_TRACE(e.script);
        const auto result = shell(QString::fromLatin1(e.script));
        EXPECT_EQ(result.failure, ProcessFailure::failed);
        EXPECT_EQ(result.status, e.status);
        EXPECT_TRUE(result.output.isEmpty());
    }
    try {
        shell(QStringLiteral("exit 3")).value();
        ADD_FAILURE() << "value() should throw";
    } catch (const BoundedProcess::Error& error) {
        EXPECT_EQ(error.failure(), ProcessFailure::failed);
        EXPECT_EQ(error.status(), 3);
    }
}

TEST(BoundedProcessTest, OutputOverTheCapFailsWithoutHanging)
{
    // 8 MiB against a 1 KiB cap, and an exit status of 0.
    const auto result = shell(QStringLiteral("head -c 8388608 /dev/zero"), std::nullopt, 1024);
    EXPECT_EQ(result.failure, ProcessFailure::outputLimit);
    EXPECT_EQ(shell(QStringLiteral("head -c 2000 /dev/zero >&2; exit 7"), std::nullopt, 1024).failure, ProcessFailure::outputLimit);
    EXPECT_TRUE(shell(QStringLiteral("head -c 1024 /dev/zero"), std::nullopt, 1024).ok());
}

TEST(BoundedProcessTest, ASleeperIsKilledAtTheTimeLimit)
{
    QElapsedTimer clock;
    clock.start();
    const auto result = QCoro::waitFor(
        BoundedProcess::run(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, std::nullopt, 1024, 300ms));
    EXPECT_EQ(result.failure, ProcessFailure::timeout);
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(BoundedProcessTest, AMissingExecutableFailsToLaunch)
{
    QElapsedTimer clock;
    clock.start();
    const auto result = QCoro::waitFor(
        BoundedProcess::run(QStringLiteral("/nonexistent/tool"), {}, std::nullopt, 1024, 30s));
    EXPECT_EQ(result.failure, ProcessFailure::launchFailed);
    EXPECT_EQ(result.status, ENOENT);
    // Known at once, not after the time limit.
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(BoundedProcessTest, AGrandchildHoldingThePipesDoesNotHoldTheRun)
{
    QElapsedTimer clock;
    clock.start();
    const auto result = shell(QStringLiteral("(sleep 5 &); echo hi"));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(result.ok() || result.failure == ProcessFailure::timeout);
}
