#include "ui/NotchEdge.h"

#include <QRectF>

QPointF NotchEdge::outward() const
{
    switch (m_case) {
    case Right: return {1, 0};
    case Left: return {-1, 0};
    case Top: return {0, -1};
    case Bottom: return {0, 1};
    }
    return {1, 0};
}

QString NotchEdge::rawValue() const
{
    switch (m_case) {
    case Right: return QStringLiteral("right");
    case Left: return QStringLiteral("left");
    case Top: return QStringLiteral("top");
    case Bottom: return QStringLiteral("bottom");
    }
    return QStringLiteral("right");
}

std::optional<NotchEdge> NotchEdge::fromRawValue(const QString& raw)
{
    for (NotchEdge edge : allCases()) {
        if (edge.rawValue() == raw)
            return edge;
    }
    return std::nullopt;
}

NotchEdge::TooltipDirection NotchEdge::cardDirection() const
{
    switch (m_case) {
    case Right: return TooltipDirection::Leading;
    case Left: return TooltipDirection::Trailing;
    case Top: return TooltipDirection::Down;
    case Bottom: return TooltipDirection::Up;
    }
    return TooltipDirection::Leading;
}

QSizeF orientedSize(NotchEdge edge, double along, double depth)
{
    return edge.isSide() ? QSizeF(depth, along) : QSizeF(along, depth);
}

double alongCoordinate(NotchEdge edge, QPointF point)
{
    return edge.isSide() ? point.y() : point.x();
}

QPointF panelPoint(NotchEdge edge, QSizeF panel, double along, double depth)
{
    switch (edge) {
    case NotchEdge::Right: return {panel.width() - depth, along};
    case NotchEdge::Left: return {depth, along};
    case NotchEdge::Top: return {along, depth};
    case NotchEdge::Bottom: return {along, panel.height() - depth};
    }
    return {};
}

QRectF panelRect(NotchEdge edge, QSizeF panel, double a0, double l, double d0, double e)
{
    switch (edge) {
    case NotchEdge::Left: return {d0, a0, e, l};
    case NotchEdge::Right: return {panel.width() - d0 - e, a0, e, l};
    case NotchEdge::Top: return {a0, d0, l, e};
    case NotchEdge::Bottom: return {a0, panel.height() - d0 - e, l, e};
    }
    return {};
}
