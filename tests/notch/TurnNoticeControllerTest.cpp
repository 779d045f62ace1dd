#include "notch/TurnNoticeController.h"

#include "platform/Clock.h"
#include "platform/OverlayWindows.h"
#include "platform/Timers.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/RecordingOverlayWindows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TurnNotice notice(const QString& thread, std::optional<QString> project = std::nullopt)
{
    return TurnNotice{QStringLiteral("claude"), QStringLiteral("Claude"), ProviderGlyph::Claude, thread, project};
}

class TurnNoticeControllerTest : public testing::Test {
protected:
    platform::RecordingOverlayWindows overlay;
    platform::ManualTimerSource timers;
    platform::ManualClock clock;
    TurnNoticeController controller{overlay, timers, clock};
    QList<bool> visibility;
    QList<TurnNotice> opened;
    QScreen* screen = QGuiApplication::primaryScreen();
    // The ring of "claude" on a right-hand notch, in the middle of the screen's height.
    QPointF tip{double(screen->availableGeometry().right() + 1), double(screen->availableGeometry().center().y())};

    void SetUp() override
    {
        controller.anchorFor = [this](const QString& id) -> std::optional<NotesAnchor> {
            if (id != QLatin1String("claude"))
                return std::nullopt;
            return NotesAnchor{NotchEdge::Right, tip, screen};
        };
        controller.onVisibilityChange = [this](bool visible) { visibility.append(visible); };
        controller.onOpen = [this](const TurnNotice& n) { opened.append(n); };
    }

    // Fires the automatic hide after `duration`, and nothing else.
    int fireHide(double seconds) { return timers.fire(std::chrono::milliseconds(std::llround(seconds * 1000))); }
};

TEST_F(TurnNoticeControllerTest, ShowsBesideTheRingAndHidesAfterItsDuration)
{
    controller.show(notice(QStringLiteral("Fix the tests"), QStringLiteral("myrepo")), 5.0);
    ASSERT_TRUE(controller.isShowing());
    EXPECT_EQ(visibility, (QList<bool>{true}));
    ASSERT_NE(controller.panel(), nullptr);
    EXPECT_TRUE(controller.panel()->isVisible());
    EXPECT_TRUE(controller.panel()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // Left of the ring, tail on the card's right side with its middle at the tip.
    const QRect frame = controller.frame();
    EXPECT_EQ(frame.right() + 1, qRound(tip.x()) - 16);
    const TurnNoticeCard* card = controller.card();
    ASSERT_TRUE(card->tail());
    EXPECT_EQ(card->tail()->direction, NotchEdge::TooltipDirection::Leading);
    EXPECT_NEAR(card->tail()->offset, tip.y() - frame.top(), 1e-9);
    EXPECT_NEAR(card->tailRect().right(), frame.width(), 1e-9);
    EXPECT_EQ(turnNoticeFooter(card->notice()), QString::fromUtf8("myrepo \xC2\xB7 Click to open"));

    EXPECT_EQ(fireHide(4.999), 0);
    EXPECT_EQ(fireHide(5.0), 1);
    EXPECT_FALSE(controller.isShowing());
    EXPECT_FALSE(controller.current());
    EXPECT_EQ(visibility, (QList<bool>{true, false}));
    // The window leaves once its fade is over.
    EXPECT_TRUE(controller.panel()->isVisible());
    timers.fire(TurnNoticeController::fadeOut);
    EXPECT_FALSE(controller.panel()->isVisible());
}

TEST_F(TurnNoticeControllerTest, TheCardSpringsInAndOutOnTheAppsClockWithFramesOnlyWhileItMoves)
{
    controller.show(notice(QStringLiteral("Fix the tests")), 5.0);
    const TurnNoticeCard* card = controller.card();
    EXPECT_EQ(card->presence(), 0.0);
    EXPECT_EQ(timers.count(TurnNoticeCard::frameInterval), 1);
    clock.advance(100);
    timers.fire(TurnNoticeCard::frameInterval);
    EXPECT_GT(card->presence(), 0.0);
    EXPECT_LT(card->presence(), 1.0);
    EXPECT_TRUE(card->isAnimating());
    clock.advance(5000);
    timers.fire(TurnNoticeCard::frameInterval);
    EXPECT_EQ(card->presence(), 1.0);
    EXPECT_FALSE(card->isAnimating());
    EXPECT_EQ(timers.count(TurnNoticeCard::frameInterval), 0);

    controller.hide();
    EXPECT_TRUE(card->isAnimating());
    clock.advance(5000);
    timers.fire(TurnNoticeCard::frameInterval);
    EXPECT_EQ(card->presence(), 0.0);
    EXPECT_EQ(timers.count(TurnNoticeCard::frameInterval), 0);
}

TEST_F(TurnNoticeControllerTest, ASecondNoticeReplacesTheFirstAndRestartsTheTimer)
{
    controller.show(notice(QStringLiteral("first")), 5.0);
    controller.show(notice(QStringLiteral("second")), 5.0);
    EXPECT_EQ(controller.current()->thread, QStringLiteral("second"));
    EXPECT_EQ(visibility, (QList<bool>{true}));
    // Only the second call's hide is pending.
    EXPECT_EQ(timers.count(5000ms), 1);

    // No anchor for the provider: the notice on screen and its timer stay.
    TurnNotice other = notice(QStringLiteral("elsewhere"));
    other.providerID = QStringLiteral("codex");
    controller.show(other, 5.0);
    EXPECT_EQ(controller.current()->thread, QStringLiteral("second"));
    EXPECT_EQ(timers.count(5000ms), 1);

    controller.anchorFor = nullptr;
    controller.show(notice(QStringLiteral("third")), 5.0);
    EXPECT_EQ(controller.current()->thread, QStringLiteral("second"));
}

TEST_F(TurnNoticeControllerTest, OpenCloseAndHideWhileHidden)
{
    // Hide with nothing shown only clears a pending timer.
    controller.hide();
    EXPECT_TRUE(visibility.isEmpty());

    controller.show(notice(QStringLiteral("Fix the tests")), 5.0);
    controller.open();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().thread, QStringLiteral("Fix the tests"));
    EXPECT_EQ(visibility, (QList<bool>{true, false}));
    EXPECT_FALSE(controller.isHidePending());
    controller.open();  // nothing on screen: nothing opens
    EXPECT_EQ(opened.size(), 1);

    controller.show(notice(QStringLiteral("again")), 5.0);
    controller.close();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(visibility, (QList<bool>{true, false, true, false}));

    // A new notice during the fade-out keeps the window on screen.
    controller.show(notice(QStringLiteral("during the fade")), 5.0);
    timers.fire(TurnNoticeController::fadeOut);
    EXPECT_TRUE(controller.panel()->isVisible());
}

TEST_F(TurnNoticeControllerTest, CardTextsAndCloseDotHelp)
{
    controller.show(notice(QStringLiteral("A conversation title long enough to need more than two lines of the "
                                          "small font in a card this narrow, and then some more words")),
                    5.0);
    TurnNoticeCard* card = controller.card();
    EXPECT_EQ(turnNoticeTitle(card->notice()), QStringLiteral("Claude finished"));
    EXPECT_EQ(turnNoticeFooter(card->notice()), QStringLiteral("Click to open"));
    const QStringList lines = card->threadLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    EXPECT_EQ(card->toolTipAt(card->closeDotRect().center()), QStringLiteral("Close"));
    EXPECT_EQ(card->toolTipAt(card->cardRect().center()), QStringLiteral("Open this conversation in Claude"));
}

TEST_F(TurnNoticeControllerTest, TopEdgePanelHangsBelowTheTip)
{
    const QRect available = screen->availableGeometry();
    controller.anchorFor = [&](const QString&) -> std::optional<NotesAnchor> {
        return NotesAnchor{NotchEdge::Top, QPointF(available.center().x(), available.top()), screen};
    };
    controller.show(notice(QStringLiteral("t")), 5.0);
    const QRect frame = controller.frame();
    EXPECT_EQ(frame.top(), available.top() + 16);
    EXPECT_EQ(controller.card()->tail()->direction, NotchEdge::TooltipDirection::Down);
    EXPECT_NEAR(controller.card()->cardRect().top(), tailDepth, 1e-9);
}

} // namespace
