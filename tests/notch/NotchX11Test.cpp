// The notch panel on a real X server with a window manager (Xvfb and
// openbox under the test script), driven with xdotool as a user would.

#include "NotchTestSupport.h"

#include "notch/NotchHostingViews.h"
#include "notch/NotchPanel.h"
#include "notch/NotchRootView.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/Timers.h"
#include "platform/x11/X11OverlayWindows.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "notch/NotchMomentPrinters.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace notchtest;

namespace {

QString xtool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10'000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList& arguments)
{
    return xtool(QStringLiteral("xdotool"), arguments);
}

// Whether the X server's bounding shape of the window reaches the point (in the window's
// coordinates): the shape a window is given travels on a connection of its own.
bool shapeReaches(const QString& windowID, QPoint point)
{
    const QString info = xtool(QStringLiteral("xwininfo"), {QStringLiteral("-shape"), QStringLiteral("-id"), windowID});
    if (info.contains(QStringLiteral("No window shape defined")))
        return true;
    static const QRegularExpression extents(QStringLiteral(R"(Window shape extents:\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))"));
    const QRegularExpressionMatch m = extents.match(info);
    return m.hasMatch()
        && QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt()).contains(point);
}

// Waits for the state with room for a loaded machine.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20'000)
{
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (condition())
            return true;
        QTest::qWait(20);
    }
    return condition();
}

// An ordinary window under the notch that counts the clicks reaching it.
class Below : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

TEST(NotchOnX11Test, PanelStaysOnEveryDesktopTakesNoFocusAndLetsOtherClicksThrough)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (the test script starts Xvfb with openbox)";
    std::unique_ptr<platform::X11OverlayWindows> overlay = platform::X11OverlayWindows::open();
    ASSERT_NE(overlay.get(), nullptr);
    ASSERT_TRUE(waitFor([&] { return overlay->hasWindowManager(); }, 10'000)) << "the test script runs openbox";

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    Below below;
    below.setWindowTitle(QStringLiteral("below the notch"));
    below.setGeometry(screen.adjusted(0, 40, 0, 0));
    below.show();
    below.activateWindow();
    const QString belowID = QString::number(below.winId());
    ASSERT_TRUE(waitFor([&] { return xdotool({QStringLiteral("getactivewindow")}) == belowID; }, 10'000))
        << xdotool({QStringLiteral("getactivewindow")}).toStdString() << " " << belowID.toStdString();

    platform::ManualTimerSource timers;
    platform::ManualClock clock{referenceNow()};
    platform::FakeDesktopSettings desktop;
    NotchWindowController controller({*overlay, timers, clock, desktop, {}, {}});
    QList<ProviderSnapshot> rings;
    for (int i = 0; i < 3; ++i)
        rings.append(snapshot(QStringLiteral("p%1").arg(i), {window(QStringLiteral("session"), 0.3)}));
    controller.model()->setSnapshots(rings);
    QStringList refreshed;
    controller.onRefreshProvider = [&](const QString& id) { refreshed << id; };
    controller.start();
    NotchPanel* panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    const QString panelID = QString::number(panel->winId());
    ASSERT_TRUE(waitFor([&] {
        return xtool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), panelID}).contains(QLatin1String("IsViewable"));
    }));

    // Every desktop, above the others, in no taskbar or pager.
    const QString properties = xtool(QStringLiteral("xprop"), {QStringLiteral("-id"), panelID, QStringLiteral("_NET_WM_DESKTOP"),
                                                               QStringLiteral("_NET_WM_STATE")});
    EXPECT_TRUE(properties.contains(QLatin1String("_NET_WM_DESKTOP(CARDINAL) = 4294967295"))) << properties.toStdString();
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(properties.contains(QLatin1String(state))) << state;
    if (xdotool({QStringLiteral("get_num_desktops")}).toInt() > 1) {
        xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")});
        EXPECT_TRUE(waitFor([&] { return xdotool({QStringLiteral("get_desktop")}) == QLatin1String("1"); }));
        EXPECT_TRUE(xtool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), panelID}).contains(QLatin1String("IsViewable")));
        xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")});
        waitFor([&] { return xdotool({QStringLiteral("get_desktop")}) == QLatin1String("0"); });
        below.activateWindow();
        ASSERT_TRUE(waitFor([&] { return xdotool({QStringLiteral("getactivewindow")}) == belowID; }));
    }

    // The pointer on the notch opens it; a click on a ring refreshes that
    // provider and leaves the focus where it was.
    const auto moveTo = [&](QPointF panelPoint) {
        const QPoint global = panel->geometry().topLeft() + panelPoint.toPoint();
        xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
    };
    moveTo(controller.panelGeometry().collapsedHitRect().center());
    // Without a compositor the folded window is cut to the small tab it draws, and the pointer
    // beside the tab reaches the notch through the controller's watch on the cursor.
    ASSERT_TRUE(waitFor([&] {
        timers.fire(NotchWindowController::cursorInterval);
        return controller.model()->isExpanded();
    }));
    // Without a compositor the window takes the shape of what is drawn: let
    // the opening (on the test's clock) finish before clicking what it shows.
    clock.advance(5000);
    NotchRootView* root = controller.hostingView()->rootView();
    timers.fire(root->frameInterval());
    ASSERT_FALSE(root->isTicking());
    const NotchPanelGeometry geometry = controller.panelGeometry();
    const QPointF ring = geometry.point(controller.model()->ringCenter(1), controller.model()->notchDepth() / 2);
    ASSERT_TRUE(waitFor([&] { return shapeReaches(panelID, ring.toPoint()); })) << "the open notch's shape never reached the ring "
        << ring.x() << "," << ring.y() << ": "
        << xtool(QStringLiteral("xwininfo"), {QStringLiteral("-shape"), QStringLiteral("-id"), panelID}).toStdString();
    moveTo(ring);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitFor([&] { return !refreshed.isEmpty(); }));
    EXPECT_EQ(refreshed, QStringList{QStringLiteral("p1")});
    // The press reached the panel only after the window manager had handled it, so a focus
    // change it or the panel asked for on that press is already with the server: the input
    // focus, read now, is still the window below.
    QCoreApplication::processEvents();
    EXPECT_EQ(xdotool({QStringLiteral("getwindowfocus")}), belowID);
    EXPECT_EQ(xdotool({QStringLiteral("getactivewindow")}), belowID);

    // A click on the panel's area outside the notch reaches the window below.
    const QPointF empty(4, 4);
    const QList<QRectF> regions = controller.hitRegions();
    ASSERT_TRUE(std::none_of(regions.begin(), regions.end(), [&](const QRectF& r) { return r.contains(empty); }));
    ASSERT_TRUE(below.geometry().contains(panel->geometry().topLeft() + empty.toPoint()));
    moveTo(empty);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitFor([&] { return below.presses == 1; }));
    EXPECT_EQ(refreshed.size(), 1);

    // The edge preference moves the panel to the left edge.
    controller.applyEdge(NotchEdge::Left);
    timers.fire(NotchWindowController::edgeFade);
    EXPECT_EQ(panel->geometry().left(), screen.left());
    EXPECT_TRUE(waitFor([&] {
        return xtool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), panelID})
            .contains(QStringLiteral("Absolute upper-left X:  %1\n").arg(screen.left()));
    }));
    controller.stop();
}

} // namespace
