#include "NotchTestSupport.h"

#include "ui/NotchLayout.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchMomentPrinters.h"
#include "usage/UsagePrinters.h"
#include "notch/NotchLayoutPrinters.h"

#include <QLineF>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace NotchLayout;
using namespace notchtest;
using State = AgentSession::State;

namespace {

constexpr double kTolerance = 1e-3;

using NotchViewModelTest = ModelTest;

TEST_F(NotchViewModelTest, InitialValuesAndNotification)
{
    EXPECT_EQ(model.edge(), NotchEdge::Right);
    EXPECT_TRUE(model.showsNotes());
    EXPECT_FALSE(model.isExpanded());
    EXPECT_EQ(model.now(), referenceNow());
    EXPECT_EQ(model.screenSize(), QSizeF(0, 0));

    QSignalSpy any(&model, &NotchViewModel::changed);
    QSignalSpy expanded(&model, &NotchViewModel::isExpandedChanged);
    model.setIsExpanded(false);  // the same value still notifies
    model.setIsExpanded(true);
    EXPECT_EQ(expanded.count(), 2);
    EXPECT_EQ(any.count(), 2);
}

TEST_F(NotchViewModelTest, StateQueries)
{
    EXPECT_FALSE(model.keepsOpen());
    model.setIsDocked(true);
    EXPECT_TRUE(model.keepsOpen());

    model.setIsExpanded(true);
    model.setIsHoveringShelf(true);
    EXPECT_TRUE(model.isShelfOpen());
    model.setMoment(NotchMoment::make(NotchMoment::Mark::numeral(QStringLiteral("3")), QStringLiteral("Space 3")));
    EXPECT_FALSE(model.isShelfOpen());

    setRings(2);
    for (int index : {-1, 2}) {
        model.setHoveredIndex(index);
        EXPECT_FALSE(model.hoveredSnapshot()) << index;
    }
    model.setHoveredIndex(1);
    EXPECT_EQ(model.hoveredSnapshot()->id, "p1");

    model.setDropTargetIndex(1);
    EXPECT_FALSE(model.isDropTarget(1));
    model.setIsDragging(true);
    EXPECT_TRUE(model.isDropTarget(1));
    EXPECT_FALSE(model.isDropTarget(0));
}

TEST_F(NotchViewModelTest, WorkingThreadsAreBusyOnlyNewestFirstWithCatalogNames)
{
    model.setSessions({{QStringLiteral("claude"),
                        {session("a", State::Busy, 300), session("b", State::Idle, 10), session("c", State::Busy, 60),
                         session("d", State::Waiting, 5)}}});
    model.setThreadNames({{QStringLiteral("t:a"), QStringLiteral("Fix the parser")}});
    const auto threads = model.workingThreads(QStringLiteral("claude"));
    ASSERT_EQ(threads.size(), 2);
    EXPECT_EQ(threads[0], (NotchViewModel::WorkingThread{"c", "Session c"}));
    EXPECT_EQ(threads[1], (NotchViewModel::WorkingThread{"a", "Fix the parser"}));
    EXPECT_TRUE(model.workingThreads(QStringLiteral("missing")).isEmpty());
}

TEST_F(NotchViewModelTest, DropRowsFollowTheSessionOrderAndDescribeTheProject)
{
    model.setSessions({{QStringLiteral("codex"),
                        {session("idle", State::Idle, 1), session("busy", State::Busy, 2, QStringLiteral("/Users/a/proj")),
                         session("wait", State::Waiting, 500)}}});
    model.setThreadNames({{QStringLiteral("t:wait"), QStringLiteral("Named thread")}});
    const auto rows = model.makeDropRows(QStringLiteral("codex"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].id, "wait");
    EXPECT_EQ(rows[0].name, "Named thread");
    EXPECT_EQ(rows[0].detail, "waiting");
    EXPECT_EQ(rows[1].detail, QStringLiteral("proj \u00B7 working"));
    EXPECT_EQ(rows[2].detail, "idle");
    EXPECT_EQ(rows[1].session.id, "busy");
    EXPECT_TRUE(model.makeDropRows(QStringLiteral("none")).isEmpty());

    EXPECT_EQ(model.makeDropRow(session("r", State::Busy, 0, QStringLiteral("/"))).detail, QStringLiteral("/ \u00B7 working"));
}

// The card of every combination, computed by hand from the card's rules.
TEST_F(NotchViewModelTest, CardMetricsCombinations)
{
    const double L = detailLineHeight();
    const double titleBlock = std::max(titleLineHeight(), k(18.4)) + cardInset;

    // Index outside the snapshots: the bare card, whatever showsNotes says.
    model.setShowsNotes(false);
    const CardMetrics bare = model.cardMetrics(0);
    EXPECT_NEAR(bare.height, titleBlock + L + k(8.4) + k(17) + notesRowHeight() + cardInset, 1e-9);
    ASSERT_TRUE(bare.notesRow);
    EXPECT_TRUE(bare.rows.isEmpty());

    setRings(1);
    QList<AgentSession> busy;
    for (int i = 0; i < 10; ++i)
        busy.append(session(QString::number(i), State::Busy, i));

    struct Case {
        int windows;
        bool block, notes;
        int threads;
        int rows, lines;
    };
    const Case cases[] = {
        {1, false, false, 5, 0, 0}, {0, false, true, 0, 0, 0}, {2, true, true, 3, 3, 3},
        {3, false, true, 4, 3, 4},  {1, true, true, 10, 3, 4}, {0, true, false, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windows << " windows, block " << c.block << ", notes " << c.notes << ", "
                                        << c.threads << " threads");
        ProviderSnapshot s = snapshot(QStringLiteral("p0"));
        for (int i = 0; i < c.windows; ++i)
            s.windows.append(window(QStringLiteral("w%1").arg(i), 0.2));
        if (c.block)
            s.block = UsageBlock{QStringLiteral("Paused"), std::nullopt};
        model.setSnapshots({s});
        model.setShowsNotes(c.notes);
        model.setSessions({{QStringLiteral("p0"), busy.mid(0, c.threads)}});

        double y = titleBlock;
        if (c.block)
            y += blockTextHeight(QStringLiteral("Paused")) + k(8.4);
        if (c.windows > 0)
            y += c.windows * windowRowHeight() + (c.windows - 1) * k(8) + k(8.4);
        else
            y += textHeight(*s.statusMessage()) + k(8.4);
        if (c.notes) {
            y += k(17) + notesRowHeight();
            if (c.lines > 0)
                y += k(8) + c.lines * L + (c.lines - 1) * k(4);
        }
        y += cardInset;

        const CardMetrics m = model.cardMetrics(0);
        EXPECT_NEAR(m.height, y, 1e-9);
        EXPECT_EQ(m.notesRow.has_value(), c.notes);
        EXPECT_EQ(m.rows.size(), c.rows);
        for (const QRectF& row : m.rows)
            EXPECT_NEAR(row.height(), L, 1e-9);
    }
}

TEST_F(NotchViewModelTest, DropTargetCardIsTheDropCard)
{
    setRings(2);
    model.setIsDragging(true);
    model.setDropTargetIndex(1);
    QList<NotchViewModel::DropRow> rows;
    for (int i = 0; i < 4; ++i)
        rows.append(model.makeDropRow(session(QString::number(i), State::Busy, i)));
    model.setDropRows(rows);
    EXPECT_EQ(model.cardMetrics(1), dropCardMetrics(4));
    EXPECT_EQ(model.cardRowCount(1), 4);
    EXPECT_NE(model.cardMetrics(0), dropCardMetrics(4));
}

struct StripCase {
    NotchEdge edge;
    int rings;
    double length;  // without the label line's share on side edges
    int labelLines;
};

TEST_F(NotchViewModelTest, StripLengthPerRingCountAndEdge)
{
    const double label = labelLineHeight();
    const StripCase cases[] = {
        {NotchEdge::Top, 0, 122.4479, 0},
        {NotchEdge::Top, 1, 166.4479, 0},
        {NotchEdge::Bottom, 3, 317.2513, 0},
        {NotchEdge::Right, 0, 122.4479, 0},
        {NotchEdge::Right, 1, 122.4479 + 54.1162, 1},
        {NotchEdge::Left, 3, 122.4479 + 3 * 54.1162 + 2 * 31.4017, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edge.rawValue().toStdString() << " " << c.rings);
        model.setEdge(c.edge);
        setRings(c.rings);
        EXPECT_NEAR(model.stripLength(), c.length + c.labelLines * label, kTolerance);
        EXPECT_EQ(model.stripInset(c.rings), 0);
    }
}

TEST_F(NotchViewModelTest, RingCentresAndBadgesWithoutHardwareNotch)
{
    model.setEdge(NotchEdge::Top);
    setRings(3);
    EXPECT_NEAR(model.ringCenter(0), 38.7350 + 22.4889 + 22, kTolerance);
    EXPECT_NEAR(model.ringCenter(2) - model.ringCenter(0), 2 * 75.4017, kTolerance);
    EXPECT_NEAR(model.cardBase(), stripDepth(NotchEdge::Top) + 10.5299, kTolerance);

    EXPECT_NEAR(model.orbAlongOffset(), model.stripLength(), 1e-9);
    EXPECT_EQ(model.shelfAlongOffset(), 0);
    EXPECT_NEAR(model.badgeInset(), 38.7350, kTolerance);
    EXPECT_NEAR(model.badgeArcRadius(), 28.5812, kTolerance);
    EXPECT_EQ(model.orbArcOffset(), QSizeF(0, 0));
    EXPECT_EQ(model.orbHitPoints(), QList<QPointF>{QPointF(model.stripLength(), model.badgeInset())});
    EXPECT_EQ(model.shelfHitPoints().size(), 1);
}

TEST_F(NotchViewModelTest, NotchShapeByState)
{
    model.setEdge(NotchEdge::Top);
    setRings(2);
    EXPECT_NEAR(model.notchLength(), 78.9744, kTolerance);
    EXPECT_NEAR(model.notchDepth(), 9.7778, kTolerance);
    model.setIsExpanded(true);
    EXPECT_NEAR(model.notchLength(), model.stripLength(), 1e-9);
    EXPECT_NEAR(model.notchDepth(), stripDepth(NotchEdge::Top), 1e-9);
    model.setMoment(NotchMoment::make(NotchMoment::Mark::symbol(QStringLiteral("checkmark.circle")), QStringLiteral("Done")));
    // A short strip widens to the cap, never past the panel.
    EXPECT_NEAR(model.notchLength(), 303.1111, kTolerance);
    EXPECT_NEAR(model.notchDepth(), stripDepth(NotchEdge::Top), 1e-9);
    EXPECT_NEAR(model.momentMaxWidth(), std::clamp(303.1111 - 77.4701 - 60.1709, 45.1282, 165.4701), kTolerance);

    model.setEdge(NotchEdge::Right);
    EXPECT_NEAR(model.momentDepth(), 225.6410, kTolerance);
    EXPECT_NEAR(model.momentMaxWidth(), 165.4701, kTolerance);
    EXPECT_NEAR(model.momentLength(),
                std::min(101.5385 + std::max(titleLineHeight() + 2.2564 + detailLineHeight(), 27.0769), model.stripLength()),
                kTolerance);
}

TEST_F(NotchViewModelTest, HardwareNotchStretchesAndCentresTheStrip)
{
    model.setEdge(NotchEdge::Top);
    model.setHardwareNotch(HardwareNotch{200, 32});
    setRings(1);
    EXPECT_NEAR(model.stripLength(), 200 + 59.2684, kTolerance);
    const double inset = model.stripInset(1);
    EXPECT_GT(inset, 0);
    // The ring sits in the middle of the strip.
    EXPECT_NEAR(model.ringCenter(0), model.stripLength() / 2, kTolerance);

    EXPECT_NEAR(model.notchLength(), 200, 1e-9);
    EXPECT_NEAR(model.notchDepth(), 32, 1e-9);
    EXPECT_NEAR(model.badgeArcRadius(), 16 + 10.1538, kTolerance);
    const double c = (model.badgeArcRadius() + k(24.8)) / std::sqrt(2.0);  // 24.8k = 23.3162
    EXPECT_NEAR(model.orbArcOffset().width(), -c, kTolerance);
    EXPECT_NEAR(model.orbArcOffset().height(), -c, kTolerance);
    EXPECT_NEAR(model.shelfArcOffset().width(), c, kTolerance);
    const auto orb = model.orbHitPoints();
    ASSERT_EQ(orb.size(), 2);
    EXPECT_EQ(orb.last(), QPointF(model.orbAlongOffset(), model.badgeInset()));
    const QPointF arcCentre = orb.last() + QPointF(-c, -c);
    EXPECT_NEAR(QLineF(arcCentre, orb.first()).length(), model.badgeArcRadius(), 1e-9);
}

TEST_F(NotchViewModelTest, PanelSizeHoldsTheTallestCardAtEitherEnd)
{
    model.setEdge(NotchEdge::Top);
    setRings(3);
    const QSizeF top = model.panelSize();
    EXPECT_NEAR(top.width(), model.stripLength() + 2 * 131.4359, kTolerance);
    EXPECT_NEAR(top.height(), maxCardHeight() + 28.2051 + 10.5299 + stripDepth(NotchEdge::Top), kTolerance);
    model.setEdge(NotchEdge::Left);
    const QSizeF left = model.panelSize();
    EXPECT_NEAR(left.width(), 264.3761 + 69.9487, kTolerance);
    EXPECT_NEAR(left.height(), model.stripLength() + 2 * cardMargin(NotchEdge::Left, maxCardHeight()), 1e-9);
}

} // namespace
