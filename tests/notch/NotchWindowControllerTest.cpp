#include "NotchTestSupport.h"

#include "notch/NotchHostingViews.h"
#include "ui/NotchLayout.h"
#include "notch/NotchPanel.h"
#include "notch/NotchScreens.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/Logging.h"
#include "platform/OverlayWindows.h"
#include "platform/PointerMotion.h"
#include "platform/Timers.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualPointerMotion.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/RecordingOverlayWindows.h"
#include "notch/NotchMomentPrinters.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace notchtest;

namespace {

class NotchControllerTest : public testing::Test {
protected:
    platform::ManualTimerSource timers;
    platform::ManualClock clock{referenceNow()};
    platform::FakeDesktopSettings desktop;
    platform::RecordingOverlayWindows overlay;
    QPoint pointer{-1000, -1000};
    NotchWindowController controller{{overlay, timers, clock, desktop, [this] { return pointer; }, {}}};
    NotchViewModel& model = *controller.model();

    void SetUp() override
    {
        setRings(3);
        controller.start();
        ASSERT_NE(controller.panel(), nullptr);
    }

    void setRings(int count, ProviderStatus status = ProviderStatus::ok(), bool canSignInByClick = false)
    {
        QList<ProviderSnapshot> list;
        for (int i = 0; i < count; ++i) {
            ProviderSnapshot s = snapshot(QStringLiteral("p%1").arg(i), {window(QStringLiteral("session"), 0.3)}, status);
            s.canSignInByClick = canSignInByClick;
            list.append(s);
        }
        model.setSnapshots(list);
    }

    NotchPanelGeometry geometry() const { return controller.panelGeometry(); }

    // Puts the pointer at a panel point and lets the controller see it.
    void moveTo(QPointF panelPoint)
    {
        pointer = controller.panel()->geometry().topLeft() + (panelPoint * model.displayScale()).toPoint();
        controller.pointerMoved();
    }
    void moveAway() { moveTo(QPointF(-500, -500)); }

    QPointF ringPoint(int index) const { return geometry().point(model.ringCenter(index), model.notchDepth() / 2); }
    QPointF collapsedPoint() const { return geometry().collapsedHitRect().center(); }
    void expand()
    {
        moveTo(collapsedPoint());
        ASSERT_TRUE(model.isExpanded());
    }
    void clickAt(QPointF point)
    {
        pointer = controller.panel()->geometry().topLeft() + (point * model.displayScale()).toPoint();
        EXPECT_TRUE(controller.handleClick(point));
    }
};

TEST(NotchPanelFrameTest, PlacesThePanelAtEachEdge)
{
    const QRect frame(0, 0, 1440, 900);
    const QRect usable(0, 25, 1400, 875);  // a bar at the top, a dock on the right
    const QSizeF size(300.2, 500.7);
    struct Case {
        NotchEdge edge;
        bool housing;
        QRect expected;
    };
    for (const Case& c : {Case{NotchEdge::Right, false, QRect(1099, 200, 301, 501)},
                          Case{NotchEdge::Left, false, QRect(0, 200, 301, 501)},
                          Case{NotchEdge::Top, false, QRect(570, 25, 301, 501)},
                          Case{NotchEdge::Top, true, QRect(570, 0, 301, 501)},
                          Case{NotchEdge::Bottom, false, QRect(570, 399, 301, 501)}}) {
        EXPECT_EQ(panelFrame(frame, usable, c.housing, c.edge, size), c.expected) << c.edge.rawValue().toStdString();
    }
}

TEST_F(NotchControllerTest, StartIsIdempotentAndStopEndsTimersWhileKeepingThePanel)
{
    NotchPanel* panel = controller.panel();
    controller.start();
    EXPECT_EQ(timers.count(NotchWindowController::cursorInterval), 1);
    EXPECT_EQ(timers.count(NotchWindowController::clockInterval), 1);
    EXPECT_TRUE(panel->isVisible());

    controller.stop();
    EXPECT_EQ(timers.count(), 0);
    EXPECT_FALSE(panel->isVisible());

    controller.start();
    EXPECT_EQ(controller.panel(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(timers.count(NotchWindowController::cursorInterval), 1);

    // The clock moves the cards' ages on.
    clock.advance(30'000);
    timers.fire(NotchWindowController::clockInterval);
    EXPECT_EQ(model.now(), clock.now());
}

// The pointer tick rests while the notch is folded and the pointer stands away from it; the
// pointer's next movement, the notch opening or changing wakes it.
TEST(NotchPointerTickTest, RestsWhileNothingCanChangeAndWakesAtTheNextMovement)
{
    platform::ManualTimerSource timers;
    platform::ManualClock clock{referenceNow()};
    platform::FakeDesktopSettings desktop;
    platform::RecordingOverlayWindows overlay;
    platform::ManualPointerMotion motion;
    motion.available = true;
    QPoint pointer{-1000, -1000};
    NotchWindowController controller{{overlay, timers, clock, desktop, [&] { return pointer; }, {}, &motion}};
    NotchViewModel& model = *controller.model();
    const auto rings = [&](int count) {
        QList<ProviderSnapshot> list;
        for (int i = 0; i < count; ++i)
            list.append(snapshot(QStringLiteral("p%1").arg(i), {window(QStringLiteral("session"), 0.3)}));
        model.setSnapshots(list);
    };
    const auto tickRuns = [&] { return timers.count(NotchWindowController::cursorInterval) == 1 && !motion.isArmed(); };
    const auto rests = [&] { return timers.count(NotchWindowController::cursorInterval) == 0 && motion.isArmed(); };
    rings(3);
    controller.start();
    ASSERT_TRUE(tickRuns());

    // One tick with the pointer away: the tick rests, the watch on the pointer waits.
    timers.fire(NotchWindowController::cursorInterval);
    ASSERT_TRUE(rests());
    // The pointer moves onto the folded notch: it opens at once and the tick runs again, and
    // goes on running while the notch is open.
    pointer = controller.panel()->geometry().topLeft()
        + (controller.panelGeometry().collapsedHitRect().center() * model.displayScale()).toPoint();
    ASSERT_TRUE(motion.move());
    EXPECT_TRUE(model.isExpanded());
    EXPECT_TRUE(tickRuns());
    timers.fire(NotchWindowController::cursorInterval);
    EXPECT_TRUE(tickRuns());

    // Away: the notch folds after the grace, and the tick rests at its next turn.
    pointer = QPoint(-1000, -1000);
    timers.fire(NotchWindowController::cursorInterval);
    timers.fire(NotchWindowController::foldGrace);
    ASSERT_FALSE(model.isExpanded());
    timers.fire(NotchWindowController::cursorInterval);
    ASSERT_TRUE(rests());

    // A ring more moves the notch under a pointer that may stand still: the tick looks again.
    rings(4);
    EXPECT_TRUE(tickRuns());
    timers.fire(NotchWindowController::cursorInterval);
    ASSERT_TRUE(rests());
    // A moment opens the notch and wakes it.
    controller.flash(NotchMoment::make(NotchMoment::Mark::symbol(QStringLiteral("doc.on.doc")), QStringLiteral("Copied")));
    EXPECT_TRUE(tickRuns());

    // Stopped: neither the tick nor the watch.
    controller.stop();
    EXPECT_EQ(timers.count(NotchWindowController::cursorInterval), 0);
    EXPECT_FALSE(motion.isArmed());

    // Where the display cannot tell the pointer's movements, the tick never rests.
    motion.available = false;
    controller.start();
    timers.fire(NotchWindowController::cursorInterval, 3);
    EXPECT_EQ(timers.count(NotchWindowController::cursorInterval), 1);
}

TEST_F(NotchControllerTest, PanelFollowsTheRingCountAndSitsAtTheRightEdge)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect before = controller.panel()->geometry();
    EXPECT_EQ(before.right(), screen.right());
    const QSizeF size = model.panelSize(3);
    EXPECT_EQ(before.size(), QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))));

    setRings(4);
    EXPECT_EQ(controller.panel()->height(), int(std::ceil(model.panelSize(4).height())));
    EXPECT_NE(controller.panel()->geometry(), before);
}

TEST_F(NotchControllerTest, PointerOpensAndFoldsAfterTheGrace)
{
    EXPECT_FALSE(model.isExpanded());
    expand();

    moveAway();
    EXPECT_TRUE(controller.isFoldPending());
    // Back within the grace: the fold is cancelled.
    moveTo(ringPoint(1));
    EXPECT_FALSE(controller.isFoldPending());
    EXPECT_EQ(timers.count(NotchWindowController::foldGrace), 0);

    moveAway();
    timers.fire(NotchWindowController::foldGrace);
    EXPECT_FALSE(model.isExpanded());
    EXPECT_FALSE(model.hoveredIndex().has_value());
    EXPECT_FALSE(controller.isPointing());
}

TEST_F(NotchControllerTest, CardFollowsTheRingAndClearsAfterLeaving)
{
    expand();
    moveTo(ringPoint(0));
    EXPECT_EQ(model.hoveredIndex(), 0);
    EXPECT_TRUE(controller.isPointing());

    // Straight to the next ring: the card switches at once.
    moveTo(ringPoint(1));
    EXPECT_EQ(model.hoveredIndex(), 1);
    EXPECT_FALSE(controller.isHoverClearPending());

    // Onto the card itself: it stays.
    const QRectF card = *geometry().cardRect(1);
    moveTo(card.center());
    EXPECT_EQ(model.hoveredIndex(), 1);
    EXPECT_FALSE(controller.isHoverClearPending());
    // The hit regions include the card while it shows.
    EXPECT_TRUE(controller.hitRegions().contains(*geometry().cardHitRect(1)));

    // Away: the card goes 0.25 s later (the fold is 0.45 s).
    moveAway();
    EXPECT_TRUE(controller.isHoverClearPending());
    EXPECT_FALSE(controller.isPointing());
    timers.fire(NotchWindowController::hoverGrace);
    EXPECT_FALSE(model.hoveredIndex().has_value());
    EXPECT_TRUE(model.isExpanded());
}

TEST_F(NotchControllerTest, HitRegionsBecomeThePanelsInputRegion)
{
    const QWindow* window = controller.panel()->windowHandle();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(overlay.inputRegions.contains(window));
    EXPECT_EQ(overlay.inputRegions.value(window), QList<QRect>{geometry().collapsedHitRect().toAlignedRect()});
    expand();
    EXPECT_EQ(overlay.inputRegions.value(window).size(), 3);  // notch, settings orb, tray badge

    // Outside every region the container answers no view, so clicks pass through.
    EXPECT_EQ(controller.containerView()->hitTest(QPointF(1, 1)), nullptr);
    EXPECT_NE(controller.containerView()->hitTest(ringPoint(0)), nullptr);
}

TEST_F(NotchControllerTest, TheWindowFollowsACompositorThatStartsAndStopsUnderIt)
{
    // The notch started without a compositor: its window is cut to what it paints. A
    // compositor that starts takes the cut away (the card would not show past it), one that
    // stops brings it back; each time the pointer's areas are given again. Three times, the
    // notch open on another ring each time.
    overlay.setCompositing(false);
    const QWindow* window = controller.panel()->windowHandle();
    ASSERT_NE(window, nullptr);
    controller.panel()->update();
    expand();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        moveTo(ringPoint(round));
        ASSERT_EQ(model.hoveredIndex(), round);
        const QRect card = geometry().cardRect(round)->toAlignedRect();
        overlay.setCompositing(false);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const std::optional<QRegion> shape = overlay.visibleRegions.value(window);
            return shape && !shape->isEmpty();
        }, 5000)) << "no shape without a compositor";

        overlay.inputRegions.remove(window);
        overlay.setCompositing(true);
        EXPECT_EQ(overlay.visibleRegions.value(window), std::nullopt) << "the window keeps a cut";
        ASSERT_TRUE(overlay.inputRegions.contains(window));
        const QList<QRect> input = overlay.inputRegions.value(window);
        EXPECT_TRUE(std::any_of(input.begin(), input.end(), [&](const QRect& r) { return r.contains(card.center()); }));

        overlay.setCompositing(false);
        ASSERT_TRUE(overlay.visibleRegions.value(window).has_value()) << "no cut after the compositor stopped";
        EXPECT_FALSE(overlay.visibleRegions.value(window)->isEmpty());
    }
}

struct ClickCase {
    const char* name;
    ProviderStatus status;
    bool canSignInByClick;
    bool ringClickTaken;
    const char* expected;  // which callback: "reauthorize", "signIn", "refresh" or "none"
};

void PrintTo(const ClickCase& c, std::ostream* os)
{
    *os << c.name;
}

class NotchClickTest : public NotchControllerTest, public testing::WithParamInterface<ClickCase> {};

TEST_P(NotchClickTest, RingClickRoutesByStatus)
{
    const ClickCase& c = GetParam();
    setRings(3, c.status, c.canSignInByClick);
    QStringList calls;
    controller.onReauthorizeProvider = [&](const QString& id) { calls << "reauthorize:" + id; };
    controller.onSignInProvider = [&](const QString& id) { calls << "signIn:" + id; };
    controller.onRefreshProvider = [&](const QString& id) { calls << "refresh:" + id; };
    controller.onRingClicked = [&](const ProviderSnapshot&) { return c.ringClickTaken; };

    // A click on the collapsed notch only opens it.
    clickAt(collapsedPoint());
    EXPECT_TRUE(model.isExpanded());
    EXPECT_TRUE(calls.isEmpty());

    clickAt(ringPoint(2));
    const QStringList expected =
        QString::fromLatin1(c.expected) == "none" ? QStringList{} : QStringList{QString::fromLatin1(c.expected) + ":p2"};
    EXPECT_EQ(calls, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, NotchClickTest,
    testing::Values(ClickCase{"denied", ProviderStatus::accessDenied(), true, false, "reauthorize"},
                    ClickCase{"needsAuthByClick", ProviderStatus::needsAuth(), true, false, "signIn"},
                    ClickCase{"needsAuthNoClick", ProviderStatus::needsAuth(), false, false, "refresh"},
                    ClickCase{"ok", ProviderStatus::ok(), false, false, "refresh"},
                    ClickCase{"error", ProviderStatus::error(QStringLiteral("x")), true, false, "refresh"},
                    ClickCase{"taken", ProviderStatus::needsAuth(), true, true, "none"}),
    [](const testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

TEST_F(NotchControllerTest, SettingsOrbAndEmptySpaceClicks)
{
    int settings = 0;
    controller.onOpenSettings = [&] { ++settings; };
    expand();
    const QPointF orb = geometry().point(model.orbHitPoints().first().x(), model.orbHitPoints().first().y());
    clickAt(orb);
    EXPECT_EQ(settings, 1);
    EXPECT_FALSE(model.isPinned());

    // The tray badge is no ring, orb or card: a click pins, a second unpins.
    const QPointF tray = geometry().point(model.shelfHitPoints().last().x(), model.shelfHitPoints().last().y());
    clickAt(tray);
    EXPECT_TRUE(model.isPinned());
    moveAway();
    EXPECT_FALSE(controller.isFoldPending());
    clickAt(tray);
    EXPECT_FALSE(model.isPinned());

    // Always show: such clicks do nothing.
    controller.applyVisibility(NotchVisibility::AlwaysShow);
    clickAt(tray);
    EXPECT_FALSE(model.isPinned());
    EXPECT_TRUE(model.keepsOpen());
}

TEST_F(NotchControllerTest, FlashReplacesTheMomentAndRestartsTheDwell)
{
    const NotchMoment first = NotchMoment::make(NotchMoment::Mark::numeral(QStringLiteral("1")), QStringLiteral("Space 1"));
    const NotchMoment second = NotchMoment::make(NotchMoment::Mark::numeral(QStringLiteral("2")), QStringLiteral("Space 2"));
    controller.flash(first);
    EXPECT_EQ(model.moment(), first);
    EXPECT_TRUE(model.isExpanded());
    EXPECT_EQ(timers.count(NotchWindowController::momentDwell), 1);

    controller.flash(second, 2600ms);
    EXPECT_EQ(model.moment(), second);
    EXPECT_EQ(timers.count(NotchWindowController::momentDwell), 0);
    EXPECT_EQ(timers.count(2600ms), 1);

    // While a moment shows the notch does not fold.
    moveAway();
    EXPECT_FALSE(controller.isFoldPending());

    timers.fire(2600ms);
    EXPECT_FALSE(model.moment().has_value());
    EXPECT_TRUE(model.isExpanded());
    EXPECT_TRUE(controller.isFoldPending());
    timers.fire(NotchWindowController::foldGrace);
    EXPECT_FALSE(model.isExpanded());
}

TEST_F(NotchControllerTest, ClickDuringAMomentOnlyEndsIt)
{
    int refreshed = 0;
    controller.onRefreshProvider = [&](const QString&) { ++refreshed; };
    controller.flash(NotchMoment::make(NotchMoment::Mark::symbol(QStringLiteral("checkmark")), QStringLiteral("Done")));
    clickAt(ringPoint(0));
    EXPECT_FALSE(model.moment().has_value());
    EXPECT_EQ(refreshed, 0);
    EXPECT_EQ(timers.count(NotchWindowController::momentDwell), 0);
}

TEST_F(NotchControllerTest, HoldsKeepTheNotchDockedUntilTheLastRelease)
{
    expand();
    moveTo(ringPoint(0));
    controller.hold(QStringLiteral("shelf"), true);
    EXPECT_TRUE(model.isDocked());
    EXPECT_FALSE(model.hoveredIndex().has_value());

    // Docked: a ring shows no card.
    moveTo(ringPoint(1));
    EXPECT_FALSE(model.hoveredIndex().has_value());

    controller.hold(QStringLiteral("workspace"), true);
    controller.hold(QStringLiteral("workspace"), true);  // counted once
    controller.hold(QStringLiteral("shelf"), false);
    moveAway();
    EXPECT_TRUE(model.isDocked());
    EXPECT_FALSE(controller.isFoldPending());

    controller.hold(QStringLiteral("workspace"), false);
    EXPECT_FALSE(model.isDocked());
    EXPECT_TRUE(controller.isFoldPending());
    timers.fire(NotchWindowController::foldGrace);
    EXPECT_FALSE(model.isExpanded());
}

TEST_F(NotchControllerTest, VisibilityHidesAndShowsThePanel)
{
    controller.togglePinned();
    controller.applyVisibility(NotchVisibility::Hidden);
    EXPECT_FALSE(controller.panel()->isVisible());
    EXPECT_FALSE(model.isPinned());
    EXPECT_FALSE(model.isExpanded());

    controller.applyVisibility(NotchVisibility::AlwaysShow);
    EXPECT_TRUE(controller.panel()->isVisible());
    EXPECT_TRUE(model.isAlwaysOn());
    EXPECT_TRUE(model.isExpanded());

    controller.applyVisibility(NotchVisibility::OnHover);
    EXPECT_FALSE(model.isAlwaysOn());
    EXPECT_FALSE(model.isExpanded());

    EXPECT_EQ(NotchVisibility::fromRawValue(QStringLiteral("alwaysShow")), NotchVisibility::AlwaysShow);
    EXPECT_FALSE(NotchVisibility::fromRawValue(QStringLiteral("AlwaysShow")).has_value());
}

TEST_F(NotchControllerTest, EdgeChangeFadesMovesAndReopens)
{
    expand();
    controller.applyEdge(NotchEdge::Left);
    EXPECT_EQ(model.edge(), NotchEdge::Right);  // still fading out in place

    // A second change before the first completes: only the second one lands.
    controller.applyEdge(NotchEdge::Top);
    timers.fire(NotchWindowController::edgeFade);
    EXPECT_EQ(model.edge(), NotchEdge::Top);
    EXPECT_FALSE(model.isExpanded());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(controller.panel()->geometry().top(), screen.top());
    EXPECT_DOUBLE_EQ(controller.panel()->windowOpacity(), 1.0);

    timers.fire(NotchWindowController::reopenDelay);
    EXPECT_TRUE(model.isExpanded());
}

// The offscreen screen is small: many rings on any edge draw the notch smaller, so its
// strip, its badges and a card on either end ring stay on the screen, and the pointer still
// finds each ring.
TEST_F(NotchControllerTest, ManyRingsStayOnASmallScreenOnEveryEdge)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LE(screen.height(), 800);
    for (const NotchEdge edge : {NotchEdge::Right, NotchEdge::Left, NotchEdge::Top, NotchEdge::Bottom}) {
        SCOPED_TRACE(edge.rawValue().toStdString());
        controller.applyEdge(edge);
        timers.fire(NotchWindowController::edgeFade);
        timers.fire(NotchWindowController::reopenDelay);
        for (const int count : {3, 9, 14}) {
            SCOPED_TRACE(count);
            setRings(count);
            expand();
            const double scale = model.displayScale();
            const QPointF origin = controller.panel()->geometry().topLeft();
            const auto onScreen = [&](const QRectF& panelRect) {
                return QRectF(origin + panelRect.topLeft() * scale, panelRect.size() * scale);
            };
            const QRectF shown = QRectF(screen).adjusted(-0.5, -0.5, 0.5, 0.5);
            EXPECT_TRUE(shown.contains(onScreen(geometry().notchRect()))) << "the strip runs off the screen";
            for (const QList<QPointF>& badge : {model.orbHitPoints(), model.shelfHitPoints()})
                EXPECT_TRUE(shown.contains(onScreen(geometry().badgeHitRect(badge))));
            for (const int ring : {0, count - 1}) {
                moveTo(ringPoint(ring));
                EXPECT_EQ(model.hoveredIndex(), ring) << "the pointer does not find the ring";
                ASSERT_TRUE(geometry().cardRect(ring));
                EXPECT_TRUE(shown.contains(onScreen(*geometry().cardRect(ring)))) << "the end ring's card is cut";
                const std::optional<NotesAnchor> anchor = controller.ringAnchor(QStringLiteral("p%1").arg(ring));
                ASSERT_TRUE(anchor);
                EXPECT_TRUE(shown.contains(anchor->tip));
            }
            EXPECT_TRUE(scale == 1 || count > 3) << "drawn smaller only when it does not fit";
            moveAway();
            timers.fire(NotchWindowController::foldGrace);
        }
    }
}

TEST_F(NotchControllerTest, AnchorsPointAtTheRingsAndTheShelf)
{
    const QRect frame = controller.panel()->geometry();
    const std::optional<NotesAnchor> ring = controller.ringAnchor(QStringLiteral("p2"));
    ASSERT_TRUE(ring.has_value());
    EXPECT_EQ(ring->edge, NotchEdge::Right);
    const double margin = NotchLayout::cardMargin(NotchEdge::Right, NotchLayout::maxCardHeight());
    EXPECT_DOUBLE_EQ(ring->tip.x(), frame.x() + frame.width() - model.cardBase());
    EXPECT_DOUBLE_EQ(ring->tip.y(), frame.y() + margin + model.ringCenter(2));
    EXPECT_FALSE(controller.ringAnchor(QStringLiteral("nobody")).has_value());
    EXPECT_TRUE(controller.shelfAnchor().has_value());

    const auto notch = controller.notchGeometry();
    ASSERT_TRUE(notch.has_value());
    EXPECT_EQ(notch->edge, NotchEdge::Right);
    EXPECT_DOUBLE_EQ(notch->frame.right(), frame.x() + frame.width());
    EXPECT_DOUBLE_EQ(notch->frame.height(), model.stripLength(3));
}

TEST_F(NotchControllerTest, ContextMenuFollowsTheState)
{
    const auto titles = [](QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    };
    platform::TestLogSink log;
    std::unique_ptr<QMenu> plain(controller.makeContextMenu());
    EXPECT_EQ(titles(plain.get()), (QStringList{"Keep open", "-", "Refresh now", "-", QString::fromUtf8("Settings\xE2\x80\xA6"),
                                                "-", "Quit Tallyvane"}));
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("context menu opened")));

    int workspace = 0, signedIn = 0;
    controller.onToggleWorkspace = [&] { ++workspace; };
    controller.onExplore = [] {};
    controller.signInItems = {{QString::fromUtf8("Sign in to Example\xE2\x80\xA6"), [&] { ++signedIn; }}};
    controller.hold(QStringLiteral("workspace"), true);
    controller.applyVisibility(NotchVisibility::AlwaysShow);
    std::unique_ptr<QMenu> full(controller.makeContextMenu());
    const QStringList fullTitles = titles(full.get());
    EXPECT_EQ(fullTitles.at(3), QStringLiteral("Hide Workspace"));
    EXPECT_EQ(fullTitles.at(4), QString::fromUtf8("Sign in to Example\xE2\x80\xA6"));
    EXPECT_TRUE(fullTitles.contains(QString::fromUtf8("Explore Tallyvane\xE2\x80\xA6")));
    QAction* keepOpen = full->actions().first();
    EXPECT_TRUE(keepOpen->isChecked());
    EXPECT_FALSE(keepOpen->isEnabled());
    EXPECT_EQ(keepOpen->toolTip(), QStringLiteral("Tallyvane is set to Always show. Change it in Settings."));
    // The notch never holds the keyboard: no item shows a shortcut that could not work.
    for (QAction* action : full->actions())
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();

    full->actions().at(3)->trigger();
    full->actions().at(4)->trigger();
    EXPECT_EQ(workspace, 1);
    EXPECT_EQ(signedIn, 1);
    // A sign-in item whose entry is gone does nothing.
    controller.signInItems.clear();
    full->actions().at(4)->trigger();
    EXPECT_EQ(signedIn, 1);
}

} // namespace
