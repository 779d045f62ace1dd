#include "platform/Timers.h"
#include "platform/testing/ManualTimerSource.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ManualTimerSourceTest, FiresOnlyWhenToldAndEndsSingleShotsAfterOneFiring)
{
    platform::ManualTimerSource timers;
    int ticks = 0;
    int shots = 0;
    auto tick = timers.repeating(100ms, [&] { ++ticks; });
    auto shot = timers.singleShot(100ms, [&] { ++shots; });
    EXPECT_EQ(timers.count(), 2);
    EXPECT_EQ(timers.fire(100ms), 2);
    timers.fire(100ms, 3);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(timers.count(100ms), 1);
    EXPECT_EQ(timers.fire(50ms), 0);
}

TEST(ManualTimerSourceTest, DroppingTheHandleStopsTheTimerAlsoFromItsOwnCallback)
{
    platform::ManualTimerSource timers;
    int ticks = 0;
    std::unique_ptr<platform::TimerHandle> handle;
    handle = timers.repeating(10ms, [&] {
        ++ticks;
        handle.reset();
    });
    timers.fire(10ms, 3);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(timers.count(), 0);
}

TEST(QtTimerSourceTest, FiresOnTheEventLoopAndStopsWhenTheHandleIsDroppedInside)
{
    platform::QtTimerSource timers;
    int ticks = 0;
    std::unique_ptr<platform::TimerHandle> handle;
    handle = timers.repeating(1ms, [&] {
        if (++ticks == 2)
            handle.reset();
    });
    bool shot = false;
    auto single = timers.singleShot(1ms, [&] { shot = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shot && !handle; }, 5000));
    EXPECT_EQ(ticks, 2);
}
