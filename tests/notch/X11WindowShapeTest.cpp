// Tailed and rounded windows on a desktop without a compositor (Xvfb and
// openbox): read back from the screen, the pixels round the shape are the
// window's below, not black.

#include "NotchTestSupport.h"

#include "ledger/LedgerStore.h"
#include "tray/MenuBarPanelController.h"
#include "tray/MenuBarPanelModel.h"
#include "notch/TurnNoticeController.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/Timers.h"
#include "platform/x11/X11OverlayWindows.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "ui/WindowShape.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace notchtest;

namespace {

const QColor kDesktop(40, 170, 90);

// A window of one known colour below every other: whatever shows round the shapes is read against it.
class Desktop : public QWidget {
public:
    Desktop() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        QPalette palette;
        palette.setColor(QPalette::Window, kDesktop);
        setPalette(palette);
        setAutoFillBackground(true);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }
};

// A card with a triangular tail pointing right and rounded corners, drawn the way our windows draw theirs.
class TailedCard : public QWidget {
public:
    int cardWidth = 200;

    TailedCard() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(300, 200, 260, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, cardWidth, height()), 16, 16);
        QPainterPath tail;
        tail.moveTo(cardWidth - 1, 40);
        tail.lineTo(cardWidth + 20, 60);
        tail.lineTo(cardWidth - 1, 80);
        tail.closeSubpath();
        p.fillPath(shape.united(tail), Qt::black);
    }
};

class X11WindowShapeTest : public testing::Test {
protected:
    std::unique_ptr<platform::X11OverlayWindows> overlay;
    Desktop desktop;

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 session that scripts/test provides";
        overlay = platform::X11OverlayWindows::open();
        ASSERT_TRUE(overlay);
        ASSERT_FALSE(overlay->isCompositing()) << "these tests read a desktop without a compositor";
        desktop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));
        // Below every window: no window manager stacks it.
        desktop.lower();
    }

    // The X server draws on its own time: the condition is read again until it holds or 5 s passed.
    static bool eventually(const std::function<bool()>& condition)
    {
        for (int waited = 0; waited < 5000; waited += 20) {
            if (condition())
                return true;
            QTest::qWait(20);
        }
        return condition();
    }
    static bool showsDesktop(QPoint global) { return eventually([=] { return onScreen(global) == kDesktop; }); }
    static bool showsBlack(QPoint global) { return eventually([=] { return onScreen(global).lightness() < 40; }); }
    static std::string describe(QPoint global)
    {
        const QColor c = onScreen(global);
        return QStringLiteral("%1,%2 is %3").arg(global.x()).arg(global.y()).arg(c.name()).toStdString();
    }

    static QColor onScreen(QPoint global)
    {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return QColor(screen.pixel(global));
    }
};

TEST_F(X11WindowShapeTest, AWindowIsCutToWhatItPaintsAndFollowsItsPainting)
{
    for (const bool popup : {false, true}) {
        SCOPED_TRACE(popup ? "with the window's own mask" : "through the overlay");
        TailedCard card;
        std::unique_ptr<WindowShape> shape =
            popup ? std::make_unique<WindowShape>(card) : std::make_unique<WindowShape>(card, *overlay);
        card.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        const auto at = [&](int x, int y) { return card.mapToGlobal(QPoint(x, y)); };

        EXPECT_TRUE(showsBlack(at(100, 60))) << describe(at(100, 60));  // the card
        EXPECT_TRUE(showsBlack(at(210, 60))) << describe(at(210, 60));  // the tail
        // Beside the tail, inside its bounding box; round a corner; beyond the tail's tip.
        for (const QPoint p : {QPoint(215, 44), QPoint(215, 76), QPoint(1, 1), QPoint(1, 118), QPoint(250, 60)})
            EXPECT_TRUE(showsDesktop(at(p.x(), p.y()))) << describe(at(p.x(), p.y()));

        // The card grows: the shape follows its painting.
        card.cardWidth = 230;
        card.update();
        EXPECT_TRUE(showsBlack(at(240, 60))) << describe(at(240, 60));
        EXPECT_TRUE(showsDesktop(at(245, 44))) << describe(at(245, 44));
        EXPECT_TRUE(shape->region().contains(QPoint(240, 60)));
    }
}

TEST_F(X11WindowShapeTest, TheTurnNoticesTailShowsTheDesktopBesideIt)
{
    platform::ManualTimerSource timers;
    platform::ManualClock clock;
    TurnNoticeController controller(*overlay, timers, clock);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    const QPointF tip(available.right() + 1 - 20, available.center().y());
    controller.anchorFor = [&](const QString&) -> std::optional<NotesAnchor> {
        return NotesAnchor{NotchEdge::Right, tip, screen};
    };
    controller.show(TurnNotice{QStringLiteral("claude"), QStringLiteral("Claude"), ProviderGlyph::Claude,
                               QStringLiteral("Fix the tests"), QStringLiteral("myrepo")},
                    30.0);
    // The card springs in on the app's clock.
    clock.advance(2000);
    timers.fire(TurnNoticeCard::frameInterval);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.panel()));

    const TurnNoticeCard* card = controller.card();
    const QRectF tail = card->tailRect();
    const QRectF body = card->cardRect();
    const auto at = [&](QPointF p) { return controller.panel()->mapToGlobal(p.toPoint()); };
    EXPECT_TRUE(showsBlack(at(body.center()))) << describe(at(body.center()));
    EXPECT_TRUE(showsBlack(at(QPointF(tail.left() + 2, tail.center().y())))) << describe(at(QPointF(tail.left() + 2, tail.center().y())));
    // The tail's bounding box beside the triangle, and the card's corners: the desktop.
    for (const QPointF p : {tail.topRight() + QPointF(-2, 2), tail.bottomRight() + QPointF(-2, -2),
                            body.topLeft() + QPointF(1, 1), body.bottomLeft() + QPointF(1, -2)})
        EXPECT_TRUE(showsDesktop(at(p))) << describe(at(p));
    controller.hide();
}

TEST_F(X11WindowShapeTest, TheTrayPanelsRoundCornersShowTheDesktop)
{
    QTemporaryDir folder;
    platform::ManualClock clock{referenceNow()};
    platform::ManualTimerSource timers;
    platform::FakeDesktopSettings desktopSettings;
    LedgerStore ledger{folder.filePath(QStringLiteral("ledger.json")), clock};
    UsageState usage;
    usage.setSnapshots({snapshot(QStringLiteral("claude"), {window(QStringLiteral("session"), 0.4)})});
    MenuBarPanelModel model{usage, ledger};
    MenuBarPanelController controller(model, {*overlay, timers, clock, desktopSettings, {}, {}});
    controller.show(QRect(QGuiApplication::primaryScreen()->geometry().right() - 200, 0, 24, 24));
    QWidget* panel = controller.panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));

    const QRect frame = panel->frameGeometry();
    EXPECT_TRUE(eventually([&] { return onScreen(frame.center()) != kDesktop; }));
    for (const QPoint p : {frame.topLeft() + QPoint(1, 1), frame.topRight() + QPoint(-1, 1),
                           frame.bottomLeft() + QPoint(1, -1), frame.bottomRight() + QPoint(-1, -1)})
        EXPECT_TRUE(showsDesktop(p)) << describe(p);
    controller.dismiss();
}

} // namespace
