#include "input/SpacesCoordinator.h"
#include "platform/Desktops.h"
#include "platform/SwipeGestures.h"
#include "platform/Timers.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/x11/X11Facilities.h"
#include "support/X11Desktop.h"
#include "input/InputPrinters.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace input;
using namespace std::chrono_literals;
using testsupport::currentDesktop;
using testsupport::showDesktop;

namespace {

// The engine and its coordinator on the real window manager of the private display
// (openbox with four desktops); xdotool reads and moves the desktops from outside.
class X11SpacesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 session that scripts/test provides";
        facilities = platform::makeX11Desktops();
        ASSERT_TRUE(facilities.desktops);
        ASSERT_TRUE(facilities.desktops->isAvailable());
        ASSERT_TRUE(showDesktop(0));
        engine = std::make_unique<QSNEngine>(*facilities.desktops, nullptr);
        coordinator = std::make_unique<SpacesCoordinator>(*engine, *facilities.desktops, timers);
        coordinator->onSpaceChanged = [this](const SpaceInfo& info) { announced.append(info); };
    }

    void TearDown() override
    {
        if (!coordinator)
            return;
        coordinator.reset();
        showDesktop(0);
    }

    platform::X11DesktopFacilities facilities;
    platform::ManualTimerSource timers;
    std::unique_ptr<QSNEngine> engine;
    std::unique_ptr<SpacesCoordinator> coordinator;
    QList<SpaceInfo> announced;
};

TEST_F(X11SpacesTest, RefusesLeftOfTheFirstAndRightOfTheLastDesktop)
{
    coordinator->activate();
    ASSERT_TRUE(coordinator->isRunning());
    ASSERT_EQ(coordinator->current()->count, 4);
    EXPECT_FALSE(coordinator->move(SpaceDirection::left));
    EXPECT_EQ(currentDesktop(), 0);

    ASSERT_TRUE(showDesktop(3));
    QTRY_COMPARE_WITH_TIMEOUT(coordinator->current()->index, 3, 5000);
    EXPECT_FALSE(coordinator->move(SpaceDirection::right));
    EXPECT_EQ(currentDesktop(), 3);
    EXPECT_TRUE(coordinator->move(SpaceDirection::left));
    QTRY_COMPARE_WITH_TIMEOUT(currentDesktop(), 2, 5000);
}

TEST_F(X11SpacesTest, SwitchesLandAndAreAnnouncedOnce)
{
    QSignalSpy notices(facilities.desktops.get(), &platform::Desktops::currentChanged);
    coordinator->activate();
    ASSERT_TRUE(coordinator->switchToSpace(3));
    QTRY_COMPARE_WITH_TIMEOUT(currentDesktop(), 2, 5000);
    // The window manager's own notice of the change has come in and was not announced again.
    QTRY_VERIFY_WITH_TIMEOUT(notices.count() >= 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(coordinator->current()->index, 2, 5000);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.front().index, 2);
    EXPECT_EQ(announced.front().count, 4);

    // "Last Space" goes back to where the switch came from.
    ASSERT_TRUE(coordinator->switchToLastSpace());
    QTRY_COMPARE_WITH_TIMEOUT(currentDesktop(), 0, 5000);
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced.back().index, 0);

    // A change made by someone else is announced too.
    ASSERT_TRUE(showDesktop(1));
    QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 3, 5000);
    EXPECT_EQ(announced.back().index, 1);
}

// The takeover holds the server's swipe grab only while it is on (where the server offers
// gestures; elsewhere the engine runs without it).
TEST_F(X11SpacesTest, TheSwipeTakeoverGrabsOnlyWhileOn)
{
    const std::unique_ptr<platform::SwipeGestures> swipes = platform::makeX11SwipeGestures();
    ASSERT_TRUE(swipes);
    QSNEngine withSwipes(*facilities.desktops, swipes.get());
    ASSERT_TRUE(withSwipes.start());
    EXPECT_EQ(swipes->isRunning(), swipes->isAvailable());
    EXPECT_FALSE(swipes->isGrabbing());
    withSwipes.setInstantSwipe(true);
    EXPECT_EQ(swipes->isGrabbing(), swipes->isAvailable());
    withSwipes.setInstantSwipe(false);
    EXPECT_FALSE(swipes->isGrabbing());
    withSwipes.setInstantSwipe(true);
    withSwipes.stop();
    EXPECT_FALSE(swipes->isGrabbing());
    EXPECT_FALSE(swipes->isRunning());
}

TEST(X11SpacesBareDisplayTest, WithoutAWindowManagerTheEngineRefusesAndRetries)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 session that scripts/test provides";
    testsupport::BareDisplay bare;
    ASSERT_TRUE(bare.isRunning());
    platform::X11DesktopFacilities facilities = platform::makeX11Desktops();
    ASSERT_TRUE(facilities.desktops);
    EXPECT_FALSE(facilities.desktops->isAvailable());
    EXPECT_FALSE(facilities.windows->isAvailable());

    platform::ManualTimerSource timers;
    QSNEngine engine(*facilities.desktops, nullptr);
    SpacesCoordinator coordinator(engine, *facilities.desktops, timers);
    coordinator.activate();
    EXPECT_FALSE(coordinator.isRunning());
    EXPECT_EQ(coordinator.availabilityMessage(), SpacesCoordinator::unavailableMessage());
    EXPECT_EQ(timers.count(2000ms), 1);
    timers.fire(2000ms);
    EXPECT_FALSE(coordinator.isRunning());
    EXPECT_EQ(timers.count(2000ms), 1);
    EXPECT_FALSE(coordinator.switchToSpace(2));
    coordinator.deactivate();
}

} // namespace
