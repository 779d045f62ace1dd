#include "NotchTestSupport.h"

#include "ui/NotchLayout.h"
#include "notch/NotchPanelGeometry.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchMomentPrinters.h"

#include <gtest/gtest.h>

using namespace NotchLayout;
using namespace notchtest;

namespace {

using NotchPanelGeometryTest = ModelTest;

TEST_F(NotchPanelGeometryTest, PanelContextUsesTheComputedSizeUntilThePanelExists)
{
    setRings(2);
    EXPECT_EQ(NotchPanelGeometry(model).panelContext().size, model.panelSize());
    EXPECT_EQ(NotchPanelGeometry(model, QSizeF(900, 700)).panelContext().size, QSizeF(900, 700));
}

TEST_F(NotchPanelGeometryTest, NotchRectTouchesTheScreenEdge)
{
    setRings(2);
    model.setIsExpanded(true);
    const QSizeF panel = model.panelSize();
    const NotchPanelGeometry geometry(model);
    const QRectF right = geometry.notchRect();
    EXPECT_NEAR(right.x(), panel.width() - model.notchDepth(), 1e-9);
    EXPECT_NEAR(right.right(), panel.width(), 1e-9);
    EXPECT_NEAR(right.height(), model.stripLength(), 1e-9);

    model.setEdge(NotchEdge::Bottom);
    const QRectF bottom = NotchPanelGeometry(model).notchRect();
    EXPECT_NEAR(bottom.bottom(), model.panelSize().height(), 1e-9);
    EXPECT_NEAR(bottom.x(), cardMargin(NotchEdge::Bottom, maxCardHeight()), 1e-9);
}

TEST_F(NotchPanelGeometryTest, CollapsedHitRect)
{
    setRings(3);
    model.setEdge(NotchEdge::Top);
    const double margin = 131.4359;
    const QRectF plain = NotchPanelGeometry(model).collapsedHitRect();
    EXPECT_NEAR(plain.width(), 78.9744, 1e-3);
    EXPECT_NEAR(plain.height(), 43.6239, 1e-3);
    EXPECT_NEAR(plain.y(), 0, 1e-9);
    EXPECT_NEAR(plain.center().x(), margin + model.stripLength() / 2, 1e-3);

    model.setHardwareNotch(HardwareNotch{20, 30});  // narrower than 36k
    const QRectF housing = NotchPanelGeometry(model).collapsedHitRect();
    EXPECT_NEAR(housing.width(), 33.8462, 1e-3);
    EXPECT_NEAR(housing.height(), 30 + 33.8462, 1e-3);

    model.setEdge(NotchEdge::Left);
    model.setHardwareNotch(std::nullopt);
    const QRectF left = NotchPanelGeometry(model).collapsedHitRect();
    EXPECT_NEAR(left.width(), 43.6239, 1e-3);
    EXPECT_NEAR(left.height(), 78.9744, 1e-3);
    EXPECT_EQ(left.x(), 0);
}

TEST_F(NotchPanelGeometryTest, RingIndexAtExactlyHalfAPitch)
{
    for (NotchEdge edge : NotchEdge::allCases()) {
        SCOPED_TRACE(edge.rawValue().toStdString());
        model.setEdge(edge);
        setRings(3);
        const NotchPanelGeometry geometry(model);
        const double margin = geometry.margin();
        const double half = cellPitch(edge) / 2;
        // Cells touch: between rings 0 and 1 the boundary belongs to ring 0, the lower index.
        EXPECT_EQ(geometry.ringIndex(margin + model.ringCenter(0) + half), 0);
        EXPECT_EQ(geometry.ringIndex(margin + model.ringCenter(1) + 0.5), 1);
        EXPECT_EQ(geometry.ringIndex(margin + model.ringCenter(0) - half), 0);
        EXPECT_EQ(geometry.ringIndex(margin + model.ringCenter(2) + half), 2);
        EXPECT_FALSE(geometry.ringIndex(margin + model.ringCenter(2) + half + 0.01));
        EXPECT_FALSE(geometry.ringIndex(margin + model.ringCenter(0) - half - 0.01));
    }
    setRings(0);
    const NotchPanelGeometry empty(model);
    for (double along : {0.0, 100.0, 400.0})
        EXPECT_FALSE(empty.ringIndex(along));
    EXPECT_FALSE(empty.cardRect(0));
    EXPECT_FALSE(empty.cardHitRect(0));
    EXPECT_FALSE(empty.cardRowIndex(0, QPointF(10, 10)));
}

TEST_F(NotchPanelGeometryTest, CardRectsAndRows)
{
    model.setEdge(NotchEdge::Top);
    setRings(2);
    QList<AgentSession> busy;
    for (int i = 0; i < 2; ++i)
        busy.append(session(QString::number(i), AgentSession::State::Busy, i));
    model.setSessions({{QStringLiteral("p1"), busy}});
    const NotchPanelGeometry geometry(model);
    const CardMetrics metrics = model.cardMetrics(1);
    const QRectF card = *geometry.cardRect(1);
    EXPECT_NEAR(card.width(), cardWidth, 1e-9);
    EXPECT_NEAR(card.height(), metrics.height, 1e-9);
    EXPECT_NEAR(card.center().x(), geometry.margin() + model.ringCenter(1), 1e-9);
    EXPECT_NEAR(card.y(), model.cardBase() + tailDepth, 1e-9);

    const QRectF hit = *geometry.cardHitRect(1);
    EXPECT_NEAR(hit.y(), stripDepth(NotchEdge::Top), 1e-9);
    EXPECT_NEAR(hit.height(), metrics.height + k(41.2), 1e-9);

    ASSERT_EQ(metrics.rows.size(), 2);
    EXPECT_EQ(geometry.cardRowIndex(1, card.topLeft() + metrics.rows[1].center()), 1);
    EXPECT_EQ(geometry.cardRowIndex(1, card.topLeft() + metrics.rows[0].center()), 0);
    // In the tail's gap: inside the hit rect, outside the card body.
    const QPointF gap(card.center().x(), card.y() - 5);
    EXPECT_TRUE(hit.contains(gap));
    EXPECT_FALSE(geometry.cardRowIndex(1, gap));
    EXPECT_FALSE(geometry.cardRect(2));

    model.setEdge(NotchEdge::Right);
    const QRectF side = *NotchPanelGeometry(model).cardHitRect(0);
    EXPECT_NEAR(side.width(), 264.3761, 1e-3);
    EXPECT_NEAR(side.right(), model.panelSize().width() - stripDepth(NotchEdge::Right), 1e-9);
}

TEST_F(NotchPanelGeometryTest, BadgeHitDiscs)
{
    for (NotchEdge edge : NotchEdge::allCases()) {
        SCOPED_TRACE(edge.rawValue().toStdString());
        model.setEdge(edge);
        setRings(2);
        const NotchPanelGeometry geometry(model);
        const auto points = model.orbHitPoints();
        const QPointF centre = geometry.point(points[0].x(), points[0].y());
        EXPECT_TRUE(geometry.badgeContains(points, centre));
        // Exactly 30.4k away along the edge counts; a little further does not.
        const QPointF axis = edge.axis();
        EXPECT_TRUE(geometry.badgeContains(points, centre + axis * k(30.4)));
        EXPECT_FALSE(geometry.badgeContains(points, centre + axis * (k(30.4) + 0.01)));
        const QRectF rect = geometry.badgeHitRect(points);
        EXPECT_NEAR(rect.width(), k(60.8), 1e-9);
        EXPECT_EQ(rect.center(), centre);
    }
    EXPECT_EQ(NotchPanelGeometry(model).badgeHitRect({}), QRectF());
}

// Many rings on a 1366x768 screen draw the strip smaller, never the cards: their detail text
// stays at least 9 px high. A card on an end ring slides along the edge to stay within the
// shown panel, its tail still on the ring, and its rows are found where it is drawn.
TEST_F(NotchPanelGeometryTest, CardsStayReadableWhenManyRingsShrinkTheStrip)
{
    model.setScreenSize(QSizeF(1366, 768));
    model.setScreenUsableSize(QSizeF(1366, 741));  // less a panel of 27 px
    model.setIsExpanded(true);
    for (const NotchEdge edge : NotchEdge::allCases()) {
        model.setEdge(edge);
        for (const int count : {9, 14}) {
            SCOPED_TRACE(edge.rawValue().toStdString() + " " + std::to_string(count));
            setRings(count);
            const QList<AgentSession> busy{session(QStringLiteral("a"), AgentSession::State::Busy, 0),
                                           session(QStringLiteral("b"), AgentSession::State::Busy, 1)};
            model.setSessions({{QStringLiteral("p0"), busy}, {QStringLiteral("p%1").arg(count - 1), busy}});
            const NotchPanelGeometry geometry(model);
            const double scale = model.displayScale();
            const QSizeF panel = model.panelSize();
            const bool side = edge.isSide();
            const double across = side ? panel.width() : panel.height();
            const double room = side ? model.screenUsableSize().width() : model.screenUsableSize().height();
            EXPECT_LE(across * scale, room) << "the panel's depth leaves the screen";
            const double shownStart = model.emptyEndRoom(count);
            const double shownEnd = (side ? panel.height() : panel.width()) - model.emptyEndRoom(count);
            // The usage cards of an end and a middle ring, and the tallest card there is (a drop
            // card of seven sessions) on either end ring.
            QList<NotchViewModel::DropRow> sessions;
            for (int i = 0; i < 7; ++i)
                sessions.append({QString::number(i), QStringLiteral("Session %1").arg(i), QStringLiteral("~/repo")});
            for (const auto& [ring, drop] : {std::pair{0, false}, {count / 2, false}, {count - 1, false}, {0, true},
                                             {count - 1, true}}) {
                SCOPED_TRACE(std::to_string(ring) + (drop ? " drop" : ""));
                model.setIsDragging(drop);
                model.setDropTargetIndex(drop ? std::optional(ring) : std::nullopt);
                model.setDropRows(drop ? sessions : QList<NotchViewModel::DropRow>{});
                const QRectF card = *geometry.cardRect(ring);
                const CardMetrics metrics = model.cardMetrics(ring);
                const double shown = card.height() * scale / metrics.height;
                EXPECT_GE(detailPixelSize() * shown, readableDetailSize - 1e-9) << "detail text too small to read";
                const double start = side ? card.top() : card.left();
                const double end = side ? card.bottom() : card.right();
                EXPECT_GE(start, shownStart - 1e-6) << "the card runs off the screen";
                EXPECT_LE(end, shownEnd + 1e-6) << "the card runs off the screen";
                EXPECT_GE(side ? card.left() : card.top(), -1e-6);
                EXPECT_LE(side ? card.right() : card.bottom(), across + 1e-6);
                // The tail points at the ring from within the card's side, clear of its corners.
                const double tip = geometry.margin() + model.ringCenter(ring);
                const double zoom = model.cardZoom();
                EXPECT_GE(tip - start, zoom * (cardCornerRadius + tailWidth / 2) - 1e-6);
                EXPECT_GE(end - tip, zoom * (cardCornerRadius + tailWidth / 2) - 1e-6);
                // A row is found where it is drawn, and the hit rect holds the card.
                EXPECT_TRUE(geometry.cardHitRect(ring)->adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(card));
                if (ring != count / 2) {
                    ASSERT_EQ(metrics.rows.size(), drop ? 6 : 2);
                    const QPointF row = card.topLeft() + metrics.rows.last().center() * zoom;
                    EXPECT_EQ(geometry.cardRowIndex(ring, row), metrics.rows.size() - 1);
                }
            }
            model.setIsDragging(false);
            // A moment grows with the cards' scale, and its body stays in the shown panel.
            model.setMoment(NotchMoment::make(NotchMoment::Mark::numeral(QStringLiteral("3")), QStringLiteral("Space 3")));
            const QRectF body = geometry.notchRect();
            EXPECT_GE(side ? body.top() : body.left(), shownStart - 1e-6);
            EXPECT_LE(side ? body.bottom() : body.right(), shownEnd + 1e-6);
            EXPECT_TRUE(QRectF(QPointF(), panel).adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(body));
            if (model.cardZoom() > 1) {
                EXPECT_GT(side ? body.width() : body.height(), model.momentDepth());
            }
            model.setMoment(std::nullopt);
        }
    }
}

} // namespace
