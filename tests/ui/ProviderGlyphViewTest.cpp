
#include "ui/ProviderGlyphView.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The rows and columns a mark paints into a white-on-transparent image.
QRect paintedBounds(ProviderGlyph glyph, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintProviderGlyph(painter, QRectF(0, 0, side, side), glyph, Qt::white);
    painter.end();
    QRect bounds;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace

// Every mark has an outline, pinned by its polygons and points: a mark without a row here, or
// without an outline, is named.
TEST(ProviderGlyphTest, EveryMarkDrawsFromItsOutline)
{
    const std::map<ProviderGlyph, std::pair<int, int>> counts{
        {ProviderGlyph::Claude, {1, 148}},  {ProviderGlyph::OpenAI, {8, 215}},      {ProviderGlyph::Third, {7, 145}},
        {ProviderGlyph::Cursor, {2, 236}},  {ProviderGlyph::Antigravity, {1, 146}}, {ProviderGlyph::Glm, {1, 10}},
        {ProviderGlyph::Grok, {2, 290}},    {ProviderGlyph::OpenCode, {2, 10}},
    };
    for (ProviderGlyph glyph : allProviderGlyphs()) {
        const std::string name = rawValue(glyph).toStdString();
        EXPECT_TRUE(glyphImagePath(glyph).isEmpty()) << name;
        const GlyphShape shape = glyphOutline(glyph);
        EXPECT_FALSE(shape.outline.isEmpty()) << name << " has no outline in kMarkOutlines (ui/GlyphOutlines.cpp)";
        int points = 0;
        for (const auto& polygon : shape.outline)
            points += int(polygon.size());
        const auto expected = counts.find(glyph);
        if (expected == counts.end())
            ADD_FAILURE() << name << " has no row here: add its polygons and points (" << shape.outline.size()
                          << ", " << points << ")";
        else
            EXPECT_EQ(std::make_pair(int(shape.outline.size()), points), expected->second) << name;
        EXPECT_FALSE(paintedBounds(glyph, 64).isEmpty()) << name;
    }
}

TEST(ProviderGlyphTest, OpenCodeIsAChevronOverABar)
{
    const QPainterPath path = glyphOutline(ProviderGlyph::OpenCode).path(QRectF(0, 0, 100, 100));
    EXPECT_TRUE(path.contains(QPointF(52, 44)));   // inside the chevron
    EXPECT_FALSE(path.contains(QPointF(30, 44)));  // inside its notch
    EXPECT_TRUE(path.contains(QPointF(50, 90)));   // inside the bar
    EXPECT_FALSE(path.contains(QPointF(50, 80)));  // the gap between them
}

TEST(ProviderGlyphTest, EmptyPolygonsAddNothing)
{
    GlyphShape shape{{QPolygonF(), QPolygonF(QList<QPointF>{{0, 0}, {1, 0}, {1, 1}})}};
    const QPainterPath path = shape.path(QRectF(10, 10, 20, 20));
    EXPECT_EQ(path.elementCount(), 4);  // move, two lines, close
    EXPECT_EQ(path.boundingRect(), QRectF(10, 10, 20, 20));
}

TEST(ProviderGlyphTest, ScaledAboutTheCentre)
{
    // The GLM mark fills its unit square from top to bottom; at 0.95 it is 5 % smaller, centred.
    const QRect bounds = paintedBounds(ProviderGlyph::Glm, 200);
    EXPECT_NEAR(bounds.height(), 190, 2);
    EXPECT_NEAR(bounds.center().y(), 99.5, 1.5);
    EXPECT_NEAR(bounds.center().x(), 99.5, 1.5);

    ProviderGlyphView view(ProviderGlyph::OpenAI, 11);
    EXPECT_EQ(view.size(), QSize(11, 11));
    view.setGlyphSize(13);
    EXPECT_EQ(view.size(), QSize(13, 13));
}
