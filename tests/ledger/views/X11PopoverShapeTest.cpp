// The day popover on a desktop without a compositor: the window has the bubble's shape, so
// beside the arrow and round the corners the window below shows, not black.

#include "ledger/views/DayDetailPopover.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

TEST(X11PopoverShape, BesideTheArrowAndRoundTheCornersTheDesktopShows)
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
    QTest::qWait(300);  // the window manager maps and stacks it
    ASSERT_TRUE(popover->opensBelow());

    const QRect frame = popover->geometry();
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const auto at = [&](int x, int y) { return QColor(screen.pixel(frame.x() + x, frame.y() + y)); };
    const int tip = frame.width() / 2;
    // Beside the arrow, in the band above the bubble: the backdrop.
    for (const QPoint p : {QPoint(4, 2), QPoint(frame.width() - 5, 2), QPoint(tip - 3 * DayDetailPopover::kArrow, 3)}) {
        const QColor c = at(p.x(), p.y());
        EXPECT_GT(c.lightness(), 200) << "black beside the arrow at " << p.x() << "," << p.y();
    }
    // Round the bubble's corners: the backdrop.
    const QColor corner = at(0, frame.height() - 1);
    EXPECT_GT(corner.lightness(), 200) << "black round the corner";
    // Inside the bubble, away from its texts: the popover's own dark surface.
    EXPECT_LT(at(frame.width() - 20, frame.height() - 10).lightness(), 80);
    popover->close();
}
