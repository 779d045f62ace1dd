#include "ui/ScreenPlacement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// A window shown again where it was, after the screen shrank or changed under it: it comes back
// wholly inside the screen's free area, moved no further than it must be and shrunk only when
// it is larger than that area (never below its smallest size).
TEST(ScreenPlacementTest, AWindowShownAgainLiesInsideTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    ASSERT_GE(area.width(), 640);
    ASSERT_GE(area.height(), 480);
    const QPoint o = area.topLeft();
    const QPoint farCorner = area.bottomRight() + QPoint(1, 1);
    struct Case {
        const char* name;
        QRect before;
        QSize minimum;
        QRect after;
    };
    const Case cases[] = {
        {"inside: left where it was", QRect(o + QPoint(100, 80), QSize(300, 200)), {}, QRect(o + QPoint(100, 80), QSize(300, 200))},
        {"past the right and bottom edges", QRect(farCorner - QPoint(100, 50), QSize(300, 200)), {},
         QRect(farCorner - QPoint(300, 200), QSize(300, 200))},
        {"above and left of the screen", QRect(o - QPoint(250, 40), QSize(300, 200)), {}, QRect(o, QSize(300, 200))},
        {"on no screen at all", QRect(farCorner + QPoint(2000, 1500), QSize(300, 200)), {},
         QRect(farCorner - QPoint(300, 200), QSize(300, 200))},
        {"larger than the screen", QRect(o + QPoint(50, 50), area.size() + QSize(200, 100)), QSize(400, 300),
         QRect(o, area.size())},
        {"larger than the screen and unable to shrink that far", QRect(o + QPoint(50, 50), area.size() + QSize(200, 100)),
         area.size() + QSize(100, 50), QRect(o, area.size() + QSize(100, 50))},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.setMinimumSize(c.minimum);
        window.setGeometry(c.before);
        ScreenPlacement::keepOnScreen(window);
        EXPECT_EQ(window.frameGeometry(), c.after) << c.name;
    }
}

TEST(ScreenPlacementTest, AFirstShowingIsCentredInTheFreeArea)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    QWidget window;
    window.resize(300, 200);
    ScreenPlacement::centre(window);
    EXPECT_EQ(window.frameGeometry().center(), QRect(area.topLeft(), area.size()).center());
    EXPECT_TRUE(area.contains(window.frameGeometry()));
    EXPECT_EQ(ScreenPlacement::screenFor(window.frameGeometry()), screen);
}

} // namespace
