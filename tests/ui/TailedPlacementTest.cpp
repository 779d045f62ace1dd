#include "ui/TailedPlacement.h"
#include "ui/UiPrinters.h"

#include <gtest/gtest.h>

namespace {

using Direction = NotchEdge::TooltipDirection;

// A 1440 x 875 visible frame below a 25 px top panel.
const QRectF visible(0, 25, 1440, 875);

void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(TailedPlacementTest, PlacementTable)
{
    struct Case {
        const char* name;
        NotchEdge edge;
        QRectF screen;
        QPointF tip;
        QSizeF size;
        QSizeF minimum;
        QRectF expected;
    };
    const double w = 1440 - 32 - tailDepth;
    const Case cases[] = {
        // Too large for the screen: the tail comes off the width; a side edge keeps the full height.
        {"right, larger than the screen", NotchEdge::Right, visible, {1440, 450}, {2000, 2000}, {240, 320},
         {16, 41, w + tailDepth, 843}},
        {"top, larger than the screen", NotchEdge::Top, visible, {720, 25}, {2000, 2000}, {240, 320},
         {std::round(720 - w / 2), 41, w, 875 - 32}},
        // Centred on the tip where it fits, 16 px inside the screen.
        {"right, centred", NotchEdge::Right, visible, {1420, 400}, {300, 200}, {0, 0},
         {std::round(1420 - 300 - tailDepth), 300, 300 + tailDepth, 200}},
        {"right, tip at the screen side", NotchEdge::Right, visible, {1440, 400}, {300, 200}, {0, 0},
         {std::round(1440 - 16 - 300 - tailDepth), 300, 300 + tailDepth, 200}},
        {"left, centred", NotchEdge::Left, visible, {0, 400}, {300, 200}, {0, 0},
         {16, 300, 300 + tailDepth, 200}},
        {"bottom, above the tip", NotchEdge::Bottom, visible, {700, 900}, {300, 200}, {0, 0},
         {550, std::round(900 - 16 - 200 - tailDepth), 300, 200 + tailDepth}},
        // A tip 10 px from the right side pushes the panel left.
        {"top, tip near the right side", NotchEdge::Top, visible, {1430, 25}, {300, 200}, {0, 0},
         {1124, 41, 300, 200 + tailDepth}},
        // The minimum wins over the screen; the top side stays inside, the bottom leaves it.
        {"minimum taller than the screen", NotchEdge::Right, {0, 25, 1440, 250}, {1400, 150}, {300, 200}, {240, 320},
         {std::round(1400 - 300 - tailDepth), 41, 300 + tailDepth, 320}},
        {"empty panel", NotchEdge::Right, visible, {700, 400}, {0, 0}, {0, 0},
         {672, 400, tailDepth, 0}},
        // Halves away from zero, also left of the primary screen.
        {"fractional origin rounds up", NotchEdge::Left, visible, {100.5, 400.49}, {0, 0}, {0, 0},
         {101, 400, tailDepth, 0}},
        {"negative half rounds away from zero", NotchEdge::Left, {-1440, 0, 1440, 875}, {-1000.5, 300.5}, {0, 0},
         {0, 0}, {-1001, 301, tailDepth, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(placeTailedPanel(c.edge, c.screen, c.tip, c.size, c.minimum), c.expected);
    }
}

TEST(TailedPlacementTest, TailPointsAtTheTipFromEachEdge)
{
    const QRectF frame(100, 200, 300, 400);
    EXPECT_EQ(tailFor(NotchEdge::Right, frame, {400, 250}), (PanelTail{Direction::Leading, 50}));
    EXPECT_EQ(tailFor(NotchEdge::Left, frame, {100, 590}), (PanelTail{Direction::Trailing, 390}));
    EXPECT_EQ(tailFor(NotchEdge::Top, frame, {130, 200}), (PanelTail{Direction::Down, 30}));
    EXPECT_EQ(tailFor(NotchEdge::Bottom, frame, {390, 600}), (PanelTail{Direction::Up, 290}));
    // A pushed panel keeps its tail on the tip, past the middle.
    const QRectF pushed = placeTailedPanel(NotchEdge::Top, visible, {1430, 25}, {300, 200}, {0, 0});
    EXPECT_EQ(tailFor(NotchEdge::Top, pushed, {1430, 25}), (PanelTail{Direction::Down, 306}));
    // Any fraction of a pixel is a different tail.
    EXPECT_NE((PanelTail{Direction::Down, 30}), (PanelTail{Direction::Down, 30.001}));
    EXPECT_NE((PanelTail{Direction::Down, 30}), (PanelTail{Direction::Up, 30}));
}

TEST(TailedPlacementTest, AttachmentAfterAMove)
{
    const QPointF tip(1000, 400);
    const QRectF placed = placeTailedPanel(NotchEdge::Right, visible, tip, {300, 200}, {0, 0});
    ASSERT_EQ(attachedTail(NotchEdge::Right, placed, tip), tailFor(NotchEdge::Right, placed, tip));
    EXPECT_TRUE(attachedTail(NotchEdge::Right, placed.translated(-2, 0), tip));
    EXPECT_FALSE(attachedTail(NotchEdge::Right, placed.translated(-2.5, 0), tip));
    // Moved down until the tip is 16 px below its top: too close to the end for the tail.
    const QRectF lowered(placed.x(), tip.y() - 16, placed.width(), placed.height());
    EXPECT_FALSE(attachedTail(NotchEdge::Right, lowered, tip));
    const QRectF justInside(placed.x(), tip.y() - 17, placed.width(), placed.height());
    EXPECT_EQ(attachedTail(NotchEdge::Right, justInside, tip), (PanelTail{Direction::Leading, 17}));

    const QPointF top(700, 25);
    const QRectF below(600, 25, 200, 100);
    EXPECT_EQ(attachedTail(NotchEdge::Top, below.translated(0, 1.5), top), (PanelTail{Direction::Down, 100}));
    EXPECT_FALSE(attachedTail(NotchEdge::Bottom, below, top));
    EXPECT_TRUE(attachedTail(NotchEdge::Bottom, below.translated(0, -100), top));
    EXPECT_TRUE(attachedTail(NotchEdge::Left, QRectF(700, 300, 200, 200), {700, 400}));
    // A tail side shorter than the tail never carries it.
    EXPECT_FALSE(attachedTail(NotchEdge::Left, QRectF(700, 390, 200, 2 * tailHalfWidth - 0.1), {700, 400}));
}

}  // namespace
