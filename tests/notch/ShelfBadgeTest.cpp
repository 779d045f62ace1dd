#include "notch/ShelfBadge.h"

#include "ui/Palette.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

struct TrimCase {
    NotchEdge edge;
    bool convex;
    double from;
    double to;
};

TEST(ShelfBadgeTest, TheArcCoversTheQuarterOfEachEdge)
{
    const TrimCase cases[] = {
        {NotchEdge::Right, false, 0, 0.25},   {NotchEdge::Right, true, 0.5, 0.75},
        {NotchEdge::Left, false, 0.25, 0.5},  {NotchEdge::Left, true, 0.75, 1},
        {NotchEdge::Top, false, 0.75, 1},     {NotchEdge::Top, true, 0.25, 0.5},
        {NotchEdge::Bottom, false, 0, 0.25},  {NotchEdge::Bottom, true, 0.5, 0.75},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.edge.rawValue().toStdString() + (c.convex ? " convex" : ""));
        const auto [from, to] = ShelfBadge::trimRange(c.edge, c.convex);
        EXPECT_DOUBLE_EQ(from, c.from);
        EXPECT_DOUBLE_EQ(to, c.to);
    }
}

int greenPixels(const ShelfBadge& shelf, double open)
{
    QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    shelf.paint(painter, QPointF(40, 40), open);
    painter.end();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == Palette::green();
    return n;
}

TEST(ShelfBadgeTest, TheCountShowsOnAGreenCapsuleOnlyWithItemsAndWhenOpen)
{
    ShelfBadge shelf{true, NotchEdge::Right, false, 28.6, QSizeF(), 0};
    EXPECT_EQ(shelf.symbolName(), QStringLiteral("tray.and.arrow.down"));
    EXPECT_TRUE(shelf.countCapsule(QPointF()).isEmpty());
    EXPECT_EQ(greenPixels(shelf, 1), 0);

    shelf.count = 7;
    EXPECT_EQ(shelf.symbolName(), QStringLiteral("tray.full"));
    const QRectF one = shelf.countCapsule(QPointF());
    EXPECT_GT(greenPixels(shelf, 1), 10);
    EXPECT_EQ(greenPixels(shelf, 0), 0);  // closed: only the arc

    shelf.count = 12345;
    const QRectF five = shelf.countCapsule(QPointF());
    EXPECT_GT(five.width(), one.width());
    EXPECT_DOUBLE_EQ(five.right(), one.right());  // it grows toward the symbol

    // The arc's offset moves the arc only.
    shelf.arcOffset = QSizeF(9, -9);
    EXPECT_EQ(shelf.countCapsule(QPointF()), five);
}

} // namespace
