#include "NotchTestSupport.h"

#include "ui/NotchEdge.h"
#include "ui/NotchLayout.h"
#include "notch/NotchMomentPrinters.h"
#include "notch/NotchLayoutPrinters.h"

#include <gtest/gtest.h>

using namespace NotchLayout;

namespace {

constexpr double kPointTolerance = 1e-3;  // the points are given to four decimals

TEST(NotchEdgeTest, RawValuesRoundTripAndOthersAreRefused)
{
    for (NotchEdge edge : NotchEdge::allCases())
        EXPECT_EQ(NotchEdge::fromRawValue(edge.rawValue()), edge);
    EXPECT_EQ(NotchEdge::allCases().first().rawValue(), "right");
    for (const char* raw : {"Right", "TOP", "", "middle", " left"})
        EXPECT_FALSE(NotchEdge::fromRawValue(QLatin1String(raw))) << raw;
    EXPECT_TRUE(NotchEdge(NotchEdge::Left).isSide());
    EXPECT_FALSE(NotchEdge(NotchEdge::Bottom).isSide());
    EXPECT_EQ(NotchEdge(NotchEdge::Right).axis(), QPointF(0, 1));
    EXPECT_EQ(NotchEdge(NotchEdge::Top).axis(), QPointF(1, 0));
}

TEST(NotchEdgeTest, OrientationHelpers)
{
    EXPECT_EQ(orientedSize(NotchEdge::Top, 100, 20), QSizeF(100, 20));
    EXPECT_EQ(orientedSize(NotchEdge::Left, 100, 20), QSizeF(20, 100));
    EXPECT_EQ(alongCoordinate(NotchEdge::Right, QPointF(3, 7)), 7);
    EXPECT_EQ(alongCoordinate(NotchEdge::Bottom, QPointF(3, 7)), 3);
}

// DejaVu Sans is pinned by the test environment, so these are fixed.
TEST(NotchLayoutTest, LineHeightsOfThePinnedFontAreWholePixels)
{
    EXPECT_EQ(labelLineHeight(), 17);
    EXPECT_EQ(titleLineHeight(), 17);
    EXPECT_EQ(detailLineHeight(), 11);
    EXPECT_DOUBLE_EQ(threadRowHeight(), 11);
    EXPECT_NEAR(notesRowHeight(), 11 + 12.0342, kPointTolerance);
    EXPECT_NEAR(dropRowHeight(), 22 + 3.7607, kPointTolerance);
    EXPECT_NEAR(windowRowHeight(), 22 + 6.3179 + 3.9487 + 6.6940, kPointTolerance);
}

TEST(NotchLayoutTest, ConstantsInPixels)
{
    EXPECT_NEAR(scale, 0.940171, 1e-6);
    EXPECT_NEAR(cardInset, 12.0342, kPointTolerance);
    EXPECT_NEAR(contentWidth, 201.5726, kPointTolerance);
    EXPECT_NEAR(cardWidth, 225.6410, kPointTolerance);
    EXPECT_NEAR(ringSpacing, 31.4017, kPointTolerance);
}

TEST(NotchLayoutTest, TextHeightCountsWrappedDetailLines)
{
    const double line = detailLineHeight();
    EXPECT_EQ(textHeight(QString()), line);
    EXPECT_EQ(textHeight(QStringLiteral("Waiting")), line);
    QString three;
    while (textHeight(three + QStringLiteral(" word")) <= 3 * line)
        three += QStringLiteral(" word");
    EXPECT_EQ(textHeight(three), 3 * line);
    EXPECT_EQ(textHeight(three + QStringLiteral(" word")), 4 * line);
}

// The block notice wraps beside its symbol; its height counts the lines it is drawn in.
TEST(NotchLayoutTest, BlockTextIsMeasuredAtTheWidthItIsDrawnAt)
{
    const double line = detailLineHeight();
    QString text = QStringLiteral("Paused");
    while (blockTextHeight(text + QStringLiteral(" i")) == line)
        text += QStringLiteral(" i");
    text += QStringLiteral(" i");
    EXPECT_EQ(textHeight(text), line);
    EXPECT_EQ(blockTextHeight(text), 2 * line);
}

TEST(NotchLayoutTest, DropCardMetrics)
{
    const double L = detailLineHeight();
    const double top = std::max(titleLineHeight(), k(18.4)) + cardInset + k(8.4) + L;

    const CardMetrics none = dropCardMetrics(0);
    EXPECT_TRUE(none.rows.isEmpty());
    EXPECT_FALSE(none.notesRow);
    EXPECT_NEAR(none.height, top + cardInset, 1e-9);
    EXPECT_EQ(dropCardMetrics(-3), none);

    const CardMetrics six = dropCardMetrics(6);
    ASSERT_EQ(six.rows.size(), 6);
    EXPECT_NEAR(six.height, top + k(17) + 6 * dropRowHeight() + 5 * k(4) + cardInset, 1e-9);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(six.rows[i].x(), cardInset, 1e-9);
        EXPECT_NEAR(six.rows[i].width(), contentWidth, 1e-9);
        EXPECT_NEAR(six.rows[i].y(), top + k(17) + i * (dropRowHeight() + k(4)), 1e-9);
    }

    const CardMetrics seven = dropCardMetrics(7);
    EXPECT_EQ(seven.rows, six.rows);
    EXPECT_NEAR(seven.height, six.height + k(4) + L, 1e-9);
    EXPECT_EQ(dropCardMetrics(40), seven);
}

TEST(NotchLayoutTest, MaxCardHeightHoldsFourWindowsNotesAndThreads)
{
    const double L = detailLineHeight();
    const double usage = std::max(titleLineHeight(), k(18.4)) + cardInset + 4 * windowRowHeight() + k(8.4)
                         + 3 * k(8) + k(17) + notesRowHeight() + k(8) + 3 * (L + k(4)) + L + cardInset;
    EXPECT_NEAR(maxCardHeight(), std::max(usage, dropCardMetrics(7).height), 1e-9);
}

struct EdgeMetricsCase {
    NotchEdge edge;
    double leading, trailing, cellBase, depthBase;  // cellBase/depthBase: added to the label line (or fixed)
    bool cellFromLabel, depthFromLabel;
};

TEST(NotchLayoutTest, EdgeMetricsTable)
{
    const double label = labelLineHeight();
    const EdgeMetricsCase cases[] = {
        {NotchEdge::Top, 22.4889, 22.4889, 44.0, 54.1162 + 25.9487, false, true},
        {NotchEdge::Bottom, 22.4889, 22.4889, 44.0, 54.1162 + 25.9487, false, true},
        {NotchEdge::Right, 26.1368, 18.8410, 54.1162, 69.9487, true, false},
        {NotchEdge::Left, 26.1368, 18.8410, 54.1162, 69.9487, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge.rawValue().toStdString());
        EXPECT_NEAR(leadingInset(c.edge), c.leading, kPointTolerance);
        EXPECT_NEAR(trailingInset(c.edge), c.trailing, kPointTolerance);
        const double cell = c.cellBase + (c.cellFromLabel ? label : 0);
        EXPECT_NEAR(cellLength(c.edge), cell, kPointTolerance);
        EXPECT_NEAR(cellPitch(c.edge), cell + 31.4017, kPointTolerance);
        EXPECT_NEAR(stripDepth(c.edge), c.depthBase + (c.depthFromLabel ? label : 0), kPointTolerance);
    }
    EXPECT_NEAR(cellPitch(NotchEdge::Top), 75.4017, kPointTolerance);
}

TEST(NotchLayoutTest, CardMarginAndReach)
{
    EXPECT_NEAR(cardMargin(NotchEdge::Top, 500), 131.4359, kPointTolerance);
    EXPECT_NEAR(cardMargin(NotchEdge::Right, 10), 71.4530, kPointTolerance);  // never below 76k
    EXPECT_NEAR(cardMargin(NotchEdge::Left, 300), 150 + 18.6154, kPointTolerance);
    EXPECT_NEAR(cardReach(NotchEdge::Right, 999), 264.3761, kPointTolerance);
    EXPECT_NEAR(cardReach(NotchEdge::Bottom, 100), 100 + 28.2051 + 10.5299, kPointTolerance);
}

} // namespace
