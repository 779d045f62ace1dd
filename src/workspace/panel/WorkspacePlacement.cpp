#include "workspace/panel/WorkspacePlacement.h"

#include <cmath>

namespace WorkspacePlacement {
namespace {

// Half the width of the tail, as the tailed placement draws it.
constexpr double kTailHalfWidth = 638.0 / 39.0;

} // namespace

double snap(double value)
{
    return std::round(value);
}

QRectF dockedFrame(NotchEdge edge, const QRectF& notch, const QRectF& visible, QSizeF size)
{
    const double w = std::max(minimumSize().width(), std::min(visible.width() - 2 * screenMargin, size.width()));
    const double h = std::max(minimumSize().height(), std::min(visible.height() - 2 * screenMargin, size.height()));
    // In bottom-left coordinates: top() is the lower side, bottom() the upper one.
    const double minX = notch.left();
    const double maxX = notch.left() + notch.width();
    const double minY = notch.top();
    const double maxY = notch.top() + notch.height();
    const double midX = notch.center().x();
    const double midY = notch.center().y();
    double x = 0;
    double y = 0;
    switch (edge) {
    case NotchEdge::Right:
        x = minX - dockedGap - w;
        y = midY - h / 2;
        break;
    case NotchEdge::Left:
        x = maxX + dockedGap;
        y = midY - h / 2;
        break;
    case NotchEdge::Top:
        x = midX - w / 2;
        y = minY - dockedGap - h;
        break;
    case NotchEdge::Bottom:
        x = midX - w / 2;
        y = maxY + dockedGap;
        break;
    }
    const double vMinX = visible.left();
    const double vMaxX = visible.left() + visible.width();
    const double vMinY = visible.top();
    const double vMaxY = visible.top() + visible.height();
    x = std::max(x, vMinX + screenMargin);
    y = std::max(y, vMinY + screenMargin);
    x = std::min(x, vMaxX - screenMargin - w);
    y = std::min(y, vMaxY - screenMargin - h);
    return QRectF(snap(x), snap(y), w, h);
}

bool carriesTail(NotchEdge edge, const QRectF& f, QPointF tip)
{
    const double minX = f.left();
    const double maxX = f.left() + f.width();
    const double minY = f.top();
    const double maxY = f.top() + f.height();
    const auto within = [](double value, double low, double high) { return value >= low && value <= high; };
    switch (edge) {
    case NotchEdge::Right:
        return std::abs(maxX - tip.x()) <= 2 && within(tip.y(), minY + kTailHalfWidth, maxY - kTailHalfWidth);
    case NotchEdge::Left:
        return std::abs(minX - tip.x()) <= 2 && within(tip.y(), minY + kTailHalfWidth, maxY - kTailHalfWidth);
    case NotchEdge::Top:
        return std::abs(maxY - tip.y()) <= 2 && within(tip.x(), minX + kTailHalfWidth, maxX - kTailHalfWidth);
    case NotchEdge::Bottom:
        return std::abs(minY - tip.y()) <= 2 && within(tip.x(), minX + kTailHalfWidth, maxX - kTailHalfWidth);
    }
    return false;
}

QRectF toBottomLeft(const QRectF& r)
{
    return QRectF(r.x(), -(r.y() + r.height()), r.width(), r.height());
}

QRectF fromBottomLeft(const QRectF& r)
{
    return QRectF(r.x(), -(r.y() + r.height()), r.width(), r.height());
}

QPointF toBottomLeft(QPointF p)
{
    return QPointF(p.x(), -p.y());
}

} // namespace WorkspacePlacement
