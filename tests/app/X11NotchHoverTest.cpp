// The folded notch opens under the pointer through the composed app on the real desktop
// while its pointer tick rests: the pointer's movement (XInput 2 raw motion, here a real
// motion from another X client through XTest) wakes it, with no tick fired by the test.

#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"

#include "core/Preferences.h"
#include "core/UserDefaults.h"
#include "notch/NotchHostingViews.h"
#include "notch/NotchPanel.h"
#include "notch/NotchPanelGeometry.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/PointerMotion.h"
#include "platform/testing/TestServices.h"
#include "platform/x11/X11OverlayWindows.h"
#include "platform/x11/X11Facilities.h"
#include "settings/Updater.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegion>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

TEST(X11NotchHoverTest, TheRestingPointerWatchOpensTheFoldedNotchWhenThePointerComesOntoIt)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 session that scripts/test provides";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto moveTo = [&](QPoint at) {
        XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
        XFlush(display);
    };
    moveTo(QPoint(10, 10));

    TempHome home;
    auto defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
    defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
    platform::TestServices services;
    AppEnvironment env = testAppEnvironment(services, home.path(), defaults.get());
    env.services.overlay = platform::makeOverlayWindows();
    std::shared_ptr<platform::PointerMotion> motion = platform::makeX11PointerMotion();
    ASSERT_NE(motion.get(), nullptr) << "the X server has no XInput 2.1";
    env.services.pointerMotion = motion;
    AppDelegate delegate(env);
    delegate.applicationDidFinishLaunching();

    NotchWindowController& notch = *delegate.notchController();
    ASSERT_NE(notch.panel(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notch.panel()));
    ASSERT_FALSE(notch.model()->isExpanded());
    const auto resting = [&] { return services.timers->count(NotchWindowController::cursorInterval) == 0; };

    // The pointer stands away: one tick, and the tick rests.
    services.timers->fire(NotchWindowController::cursorInterval);
    ASSERT_TRUE(resting());

    // A movement elsewhere wakes it; the notch stays folded, and the tick rests again.
    moveTo(QPoint(40, 300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !resting(); }, 15000)) << "the movement did not wake the tick";
    EXPECT_FALSE(notch.model()->isExpanded());
    services.timers->fire(NotchWindowController::cursorInterval);
    ASSERT_TRUE(resting());

    // Onto the folded notch's hit area: it opens, with no tick fired here.
    const QPointF hit = notch.panelGeometry().collapsedHitRect().center() * notch.model()->displayScale();
    moveTo(notch.panel()->geometry().topLeft() + hit.toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return notch.model()->isExpanded(); }, 15000)) << "the notch did not open";
    EXPECT_FALSE(resting());

    delegate.applicationWillTerminate();
    XCloseDisplay(display);
}

// A pointer moved by another program's warp (keyboard pointer tools, scripts: `xdotool
// mousemove`) makes no raw motion; the window it lands on hears of it, so the folded notch
// opens once the pointer is warped onto what its window shows. Three times in a row.
TEST(X11NotchHoverTest, APointerWarpedOntoTheFoldedTabOpensTheNotch)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 session that scripts/test provides";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto warpTo = [&](QPoint at) {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, at.x(), at.y());
        XFlush(display);
    };
    warpTo(QPoint(10, 10));

    TempHome home;
    auto defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
    defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
    platform::TestServices services;
    AppEnvironment env = testAppEnvironment(services, home.path(), defaults.get());
    env.services.overlay = platform::makeOverlayWindows();
    std::shared_ptr<platform::PointerMotion> motion = platform::makeX11PointerMotion();
    ASSERT_NE(motion.get(), nullptr) << "the X server has no XInput 2.1";
    env.services.pointerMotion = motion;
    AppDelegate delegate(env);
    delegate.applicationDidFinishLaunching();

    NotchWindowController& notch = *delegate.notchController();
    NotchViewModel& model = *notch.model();
    ASSERT_NE(notch.panel(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notch.panel()));
    const auto resting = [&] { return services.timers->count(NotchWindowController::cursorInterval) == 0; };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_FALSE(model.isExpanded());
        services.timers->fire(NotchWindowController::cursorInterval);
        ASSERT_TRUE(resting());

        // Onto the middle of the drawn tab (without a compositor the window shows only that).
        const double scale = model.displayScale();
        const QRectF folded = notch.panelGeometry().collapsedHitRect();
        QRegion shown = notch.hostingView()->paintedRegion() &
                        QRectF(folded.topLeft() * scale, folded.size() * scale).toAlignedRect();
        ASSERT_FALSE(shown.isEmpty());
        warpTo(notch.panel()->geometry().topLeft() + shown.boundingRect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.isExpanded(); }, 15000)) << "the warped pointer did not open it";

        // Warped away, the notch folds after its grace once the tick sees it.
        warpTo(QPoint(10, 300));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (!resting())
                services.timers->fire(NotchWindowController::cursorInterval);
            services.timers->fire(NotchWindowController::foldGrace);
            return !model.isExpanded();
        }, 15000)) << "the notch did not fold";
    }

    delegate.applicationWillTerminate();
    XCloseDisplay(display);
}
