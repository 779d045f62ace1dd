#include "notch/NotchPanelGeometry.h"

#include "ui/NotchLayout.h"
#include "notch/NotchViewModel.h"

#include <algorithm>
#include <cmath>

using namespace NotchLayout;

namespace {
constexpr double kBadgeHitRadius = k(30.4);
} // namespace

NotchPanelGeometry::NotchPanelGeometry(const NotchViewModel& model, std::optional<QSizeF> panel)
    : m_model(model), m_panel(panel)
{
}

NotchPanelGeometry::Context NotchPanelGeometry::panelContext() const
{
    return {m_model.edge(), m_panel.value_or(m_model.panelSize())};
}

double NotchPanelGeometry::margin() const
{
    return cardMargin(m_model.edge(), maxCardHeight());
}

QRectF NotchPanelGeometry::rect(double a0, double l, double d0, double e) const
{
    const Context context = panelContext();
    return panelRect(context.edge, context.size, a0, l, d0, e);
}

QPointF NotchPanelGeometry::point(double along, double depth) const
{
    const Context context = panelContext();
    return panelPoint(context.edge, context.size, along + margin(), depth);
}

QRectF NotchPanelGeometry::notchRect() const
{
    const double l = m_model.notchLength();
    return rect(margin() + (m_model.stripLength() - l) / 2, l, 0, m_model.notchDepth());
}

QRectF NotchPanelGeometry::collapsedHitRect() const
{
    const auto& notch = m_model.hardwareNotch();
    const double l = std::max(k(36), notch ? notch->width : k(84));
    const double e = notch ? notch->height + k(36) : k(46.4);
    return rect(margin() + (m_model.stripLength() - l) / 2, l, 0, e);
}

QRectF NotchPanelGeometry::badgeHitRect(const QList<QPointF>& points) const
{
    QRectF united;
    for (const QPointF& p : points) {
        const QPointF c = point(p.x(), p.y());
        const QRectF square(c.x() - kBadgeHitRadius, c.y() - kBadgeHitRadius, 2 * kBadgeHitRadius, 2 * kBadgeHitRadius);
        united = united.isNull() ? square : united.united(square);
    }
    return united;
}

bool NotchPanelGeometry::badgeContains(const QList<QPointF>& points, QPointF p) const
{
    const Context context = panelContext();
    const double along = alongCoordinate(context.edge, p) - margin();
    double depth = 0;
    switch (context.edge) {
    case NotchEdge::Left: depth = p.x(); break;
    case NotchEdge::Right: depth = context.size.width() - p.x(); break;
    case NotchEdge::Top: depth = p.y(); break;
    case NotchEdge::Bottom: depth = context.size.height() - p.y(); break;
    }
    return std::any_of(points.begin(), points.end(), [&](const QPointF& hit) {
        return std::hypot(along - hit.x(), depth - hit.y()) <= kBadgeHitRadius;
    });
}

NotchPanelGeometry::CardPlace NotchPanelGeometry::cardPlace(int index) const
{
    const bool side = m_model.edge().isSide();
    const double zoom = m_model.cardZoom();
    const double height = m_model.cardMetrics(index).height;
    const double along = zoom * (side ? height : cardWidth);
    const double centre = m_model.ringCenter(index);
    return {zoom, along, zoom * (side ? cardWidth : height), centre + m_model.cardShift(centre, along)};
}

std::optional<QRectF> NotchPanelGeometry::cardRect(int index) const
{
    if (index < 0 || index >= m_model.snapshots().size())
        return std::nullopt;
    const CardPlace card = cardPlace(index);
    return rect(margin() + card.centre - card.along / 2, card.along, m_model.cardBase() + card.zoom * tailDepth,
                card.depth);
}

std::optional<QRectF> NotchPanelGeometry::cardHitRect(int index) const
{
    if (index < 0 || index >= m_model.snapshots().size())
        return std::nullopt;
    const CardPlace card = cardPlace(index);
    const double d0 = (m_model.hardwareNotch() ? m_model.hardwareNotch()->height : 0) + stripDepth(m_model.edge());
    const double depth = m_model.cardBase() - d0 + card.zoom * tailDepth + card.depth;
    return rect(margin() + card.centre - card.along / 2, card.along, d0, depth);
}

std::optional<QPointF> NotchPanelGeometry::cardPoint(int index, QPointF p) const
{
    const std::optional<QRectF> card = cardRect(index);
    if (!card || !card->contains(p))
        return std::nullopt;
    return (p - card->topLeft()) / m_model.cardZoom();
}

std::optional<int> NotchPanelGeometry::ringIndex(double along) const
{
    const int count = int(m_model.snapshots().size());
    // A point exactly half a pitch away belongs to the ring; the allowance
    // keeps rounding of the sums from opening a sliver between two cells.
    const double half = cellPitch(m_model.edge()) / 2 + 1e-9;
    for (int i = 0; i < count; ++i) {
        if (std::abs(along - (margin() + m_model.ringCenter(i))) <= half)
            return i;
    }
    return std::nullopt;
}

std::optional<int> NotchPanelGeometry::cardRowIndex(int index, QPointF p) const
{
    const std::optional<QPointF> local = cardPoint(index, p);
    if (!local)
        return std::nullopt;
    const QList<QRectF> rows = m_model.cardMetrics(index).rows;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).contains(*local))
            return i;
    }
    return std::nullopt;
}
