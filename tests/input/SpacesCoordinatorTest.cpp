#include "input/SpacesCoordinator.h"
#include "platform/Desktops.h"
#include "platform/Logging.h"
#include "platform/SwipeGestures.h"
#include "platform/Timers.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/RecordingDesktops.h"
#include "platform/testing/RecordingSwipeGestures.h"
#include "input/InputPrinters.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace input;
using namespace std::chrono_literals;

namespace {

// The real engine over a recording window manager.
class SpacesCoordinatorTest : public ::testing::Test {
protected:
    SpacesCoordinatorTest()
    {
        coordinator.onSpaceChanged = [this](const SpaceInfo& info) { announced.append(info); };
    }

    platform::RecordingDesktops desktops;
    platform::RecordingSwipeGestures swipes;
    platform::ManualTimerSource timers;
    QSNEngine engine{desktops, &swipes};
    SpacesCoordinator coordinator{engine, desktops, timers};
    QList<SpaceInfo> announced;
};

TEST_F(SpacesCoordinatorTest, ActivatingStartsOnceAndTracksTheCurrentDesktop)
{
    desktops.current = 1;
    coordinator.activate();
    coordinator.activate();
    EXPECT_EQ(swipes.starts, 1);
    EXPECT_TRUE(coordinator.isRunning());
    EXPECT_TRUE(desktops.watching);
    ASSERT_TRUE(coordinator.current());
    EXPECT_EQ(*coordinator.current(), (SpaceInfo{1, 4, QStringLiteral("screen-0")}));

    // A change made elsewhere arrives once, however many times it is announced.
    desktops.current = 3;
    desktops.announce();
    desktops.announce();
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.front(), (SpaceInfo{3, 4, QStringLiteral("screen-0")}));
    EXPECT_EQ(coordinator.previousIndex(), 1);

    coordinator.deactivate();
    EXPECT_FALSE(coordinator.isRunning());
    EXPECT_FALSE(coordinator.current());
    EXPECT_FALSE(desktops.watching);
    EXPECT_FALSE(engine.hasOnSwitch());
    desktops.current = 0;
    desktops.announce();
    EXPECT_EQ(announced.size(), 1);
}

TEST_F(SpacesCoordinatorTest, SwitchesAnnounceTheirTargetOnce)
{
    coordinator.activate();
    ASSERT_TRUE(coordinator.switchToSpace(3));
    EXPECT_EQ(desktops.switches, QList<int>{2});
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.front().index, 2);
    EXPECT_EQ(announced.front().count, 4);
    // The window manager's own notice of the same change is not announced again.
    desktops.announce();
    EXPECT_EQ(announced.size(), 1);

    ASSERT_TRUE(coordinator.move(SpaceDirection::left));
    EXPECT_EQ(coordinator.current()->index, 1);
    EXPECT_EQ(announced.size(), 2);
    desktops.current = 0;
    desktops.announce();
    EXPECT_FALSE(coordinator.move(SpaceDirection::left));
}

// A window manager shows a switch a moment after the request; a notice that comes in
// before (of an older change, or the request's own start) still reads the old desktop.
TEST_F(SpacesCoordinatorTest, ReportsOfOtherDesktopsWaitUntilTheSwitchLands)
{
    desktops.followSwitches = false;
    coordinator.activate();
    ASSERT_TRUE(coordinator.switchToSpace(3));
    EXPECT_EQ(coordinator.pendingSwitch(), 2);
    desktops.announce();  // stale: the window manager still shows desktop 0
    EXPECT_EQ(coordinator.current()->index, 0);
    // A second move goes on from the target, not from the stale reading.
    ASSERT_TRUE(coordinator.move(SpaceDirection::right));
    EXPECT_EQ(desktops.switches, (QList<int>{2, 3}));
    desktops.current = 2;  // the first request lands
    desktops.announce();
    desktops.current = 3;
    desktops.announce();
    EXPECT_FALSE(coordinator.pendingSwitch());
    EXPECT_EQ(coordinator.current()->index, 3);
    EXPECT_EQ(coordinator.previousIndex(), 0);
    QList<int> indices;
    for (const SpaceInfo& info : std::as_const(announced))
        indices.append(info.index);
    EXPECT_EQ(indices, (QList<int>{2, 3}));
    EXPECT_EQ(timers.count(SpacesCoordinator::kSwitchLandingTimeout), 0);

    // A switch that never lands: after the timeout the desktop shown is announced again.
    ASSERT_TRUE(coordinator.switchToSpace(1));
    desktops.announce();
    EXPECT_EQ(announced.size(), 3);
    timers.fire(SpacesCoordinator::kSwitchLandingTimeout);
    EXPECT_FALSE(coordinator.pendingSwitch());
    ASSERT_EQ(announced.size(), 4);
    EXPECT_EQ(announced.back().index, 3);
    // and the engine counts from the window manager's reading again.
    ASSERT_TRUE(coordinator.move(SpaceDirection::left));
    EXPECT_EQ(desktops.switches.back(), 2);

    // A desktop neither left nor asked for: someone else moved on, and that is announced.
    desktops.current = 0;
    desktops.announce();
    EXPECT_FALSE(coordinator.pendingSwitch());
    EXPECT_EQ(coordinator.current()->index, 0);
    EXPECT_EQ(announced.back().index, 0);
    ASSERT_TRUE(coordinator.move(SpaceDirection::right));
    EXPECT_EQ(desktops.switches.back(), 1);
}

TEST_F(SpacesCoordinatorTest, RefusesSwitchesWhileStoppedOrBelowSpaceOne)
{
    EXPECT_FALSE(coordinator.switchToSpace(2));
    EXPECT_FALSE(coordinator.move(SpaceDirection::right));
    coordinator.activate();
    EXPECT_FALSE(coordinator.switchToSpace(0));
    EXPECT_FALSE(coordinator.switchToSpace(-3));
    EXPECT_TRUE(desktops.switches.isEmpty());
}

TEST_F(SpacesCoordinatorTest, LastSpaceGoesBackToThePreviousDesktop)
{
    desktops.current = 1;
    coordinator.activate();
    EXPECT_FALSE(coordinator.switchToLastSpace());

    desktops.current = 3;
    desktops.announce();
    ASSERT_TRUE(coordinator.switchToLastSpace());
    EXPECT_EQ(desktops.switches, QList<int>{1});
    EXPECT_EQ(coordinator.current()->index, 1);
    EXPECT_EQ(coordinator.previousIndex(), 3);
    ASSERT_TRUE(coordinator.switchToLastSpace());
    EXPECT_EQ(desktops.switches, (QList<int>{1, 3}));
}

TEST_F(SpacesCoordinatorTest, RetriesEveryTwoSecondsAndLogsOncePerRefusalStreak)
{
    platform::TestLogSink log;
    const auto refusals = [&] {
        int n = 0;
        for (const auto& line : log.lines())
            n += line.message.contains(QStringLiteral("engine refused to start")) ? 1 : 0;
        return n;
    };
    desktops.available = false;
    coordinator.activate();
    EXPECT_FALSE(coordinator.isRunning());
    EXPECT_EQ(coordinator.availabilityMessage(), SpacesCoordinator::unavailableMessage());
    EXPECT_EQ(timers.count(2000ms), 1);
    timers.fire(2000ms, 3);
    EXPECT_EQ(timers.count(2000ms), 1);
    EXPECT_EQ(refusals(), 1);

    desktops.available = true;
    timers.fire(2000ms);
    EXPECT_TRUE(coordinator.isRunning());
    EXPECT_FALSE(coordinator.availabilityMessage());
    EXPECT_EQ(timers.count(2000ms), 0);

    // A new streak (after a wake, say) logs again.
    desktops.available = false;
    Q_EMIT desktops.woke();
    EXPECT_FALSE(coordinator.isRunning());
    EXPECT_EQ(refusals(), 2);

    // Deactivating cancels the pending retry.
    coordinator.deactivate();
    EXPECT_EQ(timers.count(2000ms), 0);
    EXPECT_FALSE(coordinator.availabilityMessage());
}

TEST_F(SpacesCoordinatorTest, AnnounceWithoutACurrentSpaceCountsFromTheIndex)
{
    coordinator.announce(2);
    coordinator.announce(2);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.front(), (SpaceInfo{2, 3, QString()}));
}

TEST(SpacesSpeedTest, RawValuesMatchExactly)
{
    EXPECT_EQ(spacesSpeedFromRawValue(40), SpacesSpeed::normal);
    EXPECT_EQ(spacesSpeedFromRawValue(2000), SpacesSpeed::instant);
    EXPECT_EQ(spacesSpeedFromRawValue(200), std::nullopt);
    EXPECT_EQ(spacesSpeedFromRawValue(80.5), std::nullopt);
}

TEST(SpaceBadgeTest, PunchesTheNumberOutOfARoundedSquare)
{
    EXPECT_DOUBLE_EQ(spaceBadgeCornerRadius(18), 6);
    EXPECT_DOUBLE_EQ(spaceBadgeFontSize(18), 11.16);
    EXPECT_FALSE(drawSpaceBadge(7, 18, QRectF(0, 0, 18, 18), nullptr));

    QImage image(18, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        ASSERT_TRUE(drawSpaceBadge(7, 18, QRectF(0, 0, 18, 18), &painter));
    }
    // Rounded corners stay clear, the edges are solid, and the digit is a hole in the middle.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(9, 1)), 255);
    EXPECT_EQ(qAlpha(image.pixel(1, 9)), 255);
    int holes = 0;
    for (int y = 4; y < 14; ++y)
        for (int x = 4; x < 14; ++x)
            holes += qAlpha(image.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(holes, 5);
}

} // namespace
