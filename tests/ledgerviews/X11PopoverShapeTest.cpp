// The day popover on a desktop without a compositor: the window has the bubble's shape, so
// beside the arrow and round the corners the window below shows, not black.

#include "ledgerviews/DayDetailPopover.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

TEST(X11PopoverShapeTest, BesideTheArrowAndRoundTheCornersTheDesktopShows)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 session that scripts/test provides";
    // A white window under the popover: whatever shows around the bubble is read against it.
    QWidget backdrop(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    backdrop.setPalette(palette);
    backdrop.setAutoFillBackground(true);
    backdrop.setGeometry(100, 100, 700, 700);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    auto* popover = new DayDetailPopover(DayDetail(QDate(2026, 3, 4)), [](const QString& id) { return ProviderName{id}; });
    popover->showAt(&backdrop, QRect(300, 100, 20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    ASSERT_TRUE(popover->opensBelow());

    const QRect frame = popover->geometry();
    const int tip = frame.width() / 2;
    const QList<QPoint> besideTheArrow{QPoint(4, 2), QPoint(frame.width() - 5, 2),
                                       QPoint(tip - 3 * DayDetailPopover::kArrow, 3)};
    const QPoint corner(0, frame.height() - 1);
    const QPoint inside(frame.width() - 20, frame.height() - 10);
    QImage screen;
    const auto at = [&](QPoint p) { return QColor(screen.pixel(frame.topLeft() + p)); };
    // The window manager maps and stacks the popover, it paints, and its shape follows the
    // painting: read the screen until all of that shows (or the limit passes and the checks
    // below say what is wrong).
    const QDeadlineTimer deadline(10'000);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const bool settled = at(inside).lightness() < 80 && at(corner).lightness() > 200
                             && std::all_of(besideTheArrow.begin(), besideTheArrow.end(),
                                            [&](QPoint p) { return at(p).lightness() > 200; });
        if (settled || deadline.hasExpired())
            break;
    }

    // Beside the arrow, in the band above the bubble: the backdrop.
    for (const QPoint p : besideTheArrow)
        EXPECT_GT(at(p).lightness(), 200) << "black beside the arrow at " << p.x() << "," << p.y();
    // Round the bubble's corners: the backdrop.
    EXPECT_GT(at(corner).lightness(), 200) << "black round the corner";
    // Inside the bubble, away from its texts: the popover's own dark surface.
    EXPECT_LT(at(inside).lightness(), 80);
    popover->close();
}
