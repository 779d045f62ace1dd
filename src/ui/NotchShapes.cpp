#include "ui/NotchShapes.h"

#include "ui/NotchLayout.h"

#include <QTransform>

#include <algorithm>
#include <limits>

QPainterPath SideNotchShape::path(const QRectF& rect) const
{
    // Built for the right edge in a canonical box (the screen edge at x = w),
    // then turned to the edge.
    const bool side = edge.isSide();
    const double w = side ? rect.width() : rect.height();
    const double h = side ? rect.height() : rect.width();
    const double curl = joining ? NotchLayout::k(11.2) : curlRadius;
    const double cap = joining ? joining->height / 2 : std::numeric_limits<double>::infinity();

    const double r = std::max(0.0, std::min({cornerRadius, cap, w / 2}));
    const double f = std::max(0.0, std::min({curl, h / 2, w - r}));
    const double c = std::max(0.0, std::min(r, (h - 2 * f) / 2));

    // Qt's arcTo angles run counter-clockwise with y up; on screen (y down) an
    // angle θ of the outline is -θ here.
    QPainterPath p;
    p.moveTo(w, 0);
    if (f > 0)
        p.arcTo(QRectF(w - 2 * f, -f, 2 * f, 2 * f), 0, -90);
    p.lineTo(c, f);
    if (c > 0)
        p.arcTo(QRectF(0, f, 2 * c, 2 * c), 90, 90);
    p.lineTo(0, h - f - c);
    if (c > 0)
        p.arcTo(QRectF(0, h - f - 2 * c, 2 * c, 2 * c), 180, 90);
    p.lineTo(w - f, h - f);
    if (f > 0)
        p.arcTo(QRectF(w - 2 * f, h - f, 2 * f, 2 * f), 90, -90);
    p.closeSubpath();

    QTransform turn;
    switch (edge) {
    case NotchEdge::Right: break;
    case NotchEdge::Left: turn = QTransform(-1, 0, 0, 1, w, 0); break;     // (w - x, y)
    case NotchEdge::Top: turn = QTransform(0, -1, 1, 0, 0, w); break;      // (y, w - x)
    case NotchEdge::Bottom: turn = QTransform(0, 1, 1, 0, 0, 0); break;    // (y, x)
    }
    return (turn * QTransform::fromTranslate(rect.x(), rect.y())).map(p);
}

QPainterPath TooltipTail::path(const QRectF& r) const
{
    QPointF start, tip, end;
    switch (direction) {
    case NotchEdge::TooltipDirection::Leading:
        start = r.topLeft(), tip = QPointF(r.right(), r.center().y()), end = r.bottomLeft();
        break;
    case NotchEdge::TooltipDirection::Trailing:
        start = r.topRight(), tip = QPointF(r.left(), r.center().y()), end = r.bottomRight();
        break;
    case NotchEdge::TooltipDirection::Up:
        start = r.topLeft(), tip = QPointF(r.center().x(), r.bottom()), end = r.topRight();
        break;
    case NotchEdge::TooltipDirection::Down:
        start = r.bottomLeft(), tip = QPointF(r.center().x(), r.top()), end = r.bottomRight();
        break;
    }
    QPainterPath p;
    p.moveTo(start);
    p.lineTo(tip);
    p.lineTo(end);
    p.closeSubpath();
    return p;
}
