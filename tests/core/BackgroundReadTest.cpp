#include "core/BackgroundRead.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThreadPool>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Processes events until the condition holds or two seconds pass.
template <typename Condition>
bool waitUntil(Condition condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace

TEST(BackgroundReadTest, ARunWhileOneIsInFlightIsDropped)
{
    BackgroundRead<int> reader;
    QSemaphore gate;
    std::atomic<int> reads = 0;
    QList<int> delivered;
    const auto read = [&] { ++reads; gate.acquire(); return int(reads); };
    reader.run(read, [&](int v) { delivered.append(v); });
    reader.run(read, [&](int v) { delivered.append(v * 100); });
    EXPECT_TRUE(reader.pending());
    gate.release(2);
    ASSERT_TRUE(waitUntil([&] { return !delivered.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(delivered, QList<int>{1});
    EXPECT_FALSE(reader.pending());
}

TEST(BackgroundReadTest, ACancelledReadIsNeverDeliveredAndANewRunStartsAtOnce)
{
    BackgroundRead<QString> reader;
    QSemaphore firstGate;
    QStringList delivered;
    reader.run([&] { firstGate.acquire(); return QStringLiteral("stale"); },
               [&](QString v) { delivered.append(v); });
    const QUuid before = reader.generation();
    reader.cancel();
    EXPECT_NE(reader.generation(), before);
    EXPECT_FALSE(reader.pending());
    reader.run([] { return QStringLiteral("fresh"); }, [&](QString v) { delivered.append(v); });
    ASSERT_TRUE(waitUntil([&] { return !delivered.isEmpty(); }));
    firstGate.release();
    // The stale read has ended and posted whatever it posts; delivering that posts nothing.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, QStringList{QStringLiteral("fresh")});
}

TEST(BackgroundReadTest, NothingIsDeliveredAfterTheReaderIsGone)
{
    bool delivered = false;
    QSemaphore gate;
    {
        BackgroundRead<int> reader;
        reader.run([&] { gate.acquire(); return 1; }, [&](int) { delivered = true; });
    }
    gate.release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}
