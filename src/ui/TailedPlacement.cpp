#include "ui/TailedPlacement.h"

#include <algorithm>
#include <cmath>

namespace {

// std::round rounds halves away from zero, which is the snapping rule.
double snap(double value)
{
    return std::round(value);
}

}  // namespace

QRectF placeTailedPanel(NotchEdge edge, const QRectF& visibleFrame, QPointF tip, QSizeF size, QSizeF minimum)
{
    const QRectF& v = visibleFrame;
    const double margin = tailedPanelScreenMargin;
    // The tail's depth comes off the available width for every edge.
    double w = std::min(size.width(), v.width() - 2 * margin - tailDepth);
    w = std::max(w, minimum.width());
    double h = std::min(size.height(), v.height() - 2 * margin - (edge.isSide() ? 0.0 : tailDepth));
    h = std::max(h, minimum.height());

    double frameWidth = w;
    double frameHeight = h;
    double x = 0;
    double y = 0;
    switch (edge) {
    case NotchEdge::Right:
        frameWidth = w + tailDepth;
        x = tip.x() - frameWidth;
        y = tip.y() - h / 2;
        break;
    case NotchEdge::Left:
        frameWidth = w + tailDepth;
        x = tip.x();
        y = tip.y() - h / 2;
        break;
    case NotchEdge::Top:
        frameHeight = h + tailDepth;
        x = tip.x() - w / 2;
        y = tip.y();
        break;
    case NotchEdge::Bottom:
        frameHeight = h + tailDepth;
        x = tip.x() - w / 2;
        y = tip.y() - frameHeight;
        break;
    }

    // Left bound first, right bound last: when both cannot hold, the panel's
    // right side stays inside. Vertically the top side stays inside and the
    // bottom may leave the screen, so the bottom bound goes first.
    x = std::max(x, v.left() + margin);
    x = std::min(x, v.left() + v.width() - margin - frameWidth);
    y = std::min(y, v.top() + v.height() - margin - frameHeight);
    y = std::max(y, v.top() + margin);

    return QRectF(snap(x), snap(y), frameWidth, frameHeight);
}

PanelTail tailFor(NotchEdge edge, const QRectF& frame, QPointF tip)
{
    using Direction = NotchEdge::TooltipDirection;
    switch (edge) {
    case NotchEdge::Right: return {Direction::Leading, tip.y() - frame.top()};
    case NotchEdge::Left: return {Direction::Trailing, tip.y() - frame.top()};
    case NotchEdge::Top: return {Direction::Down, tip.x() - frame.left()};
    case NotchEdge::Bottom: return {Direction::Up, tip.x() - frame.left()};
    }
    return {Direction::Leading, tip.y() - frame.top()};
}

std::optional<PanelTail> attachedTail(NotchEdge edge, const QRectF& frame, QPointF tip)
{
    constexpr double slack = 2.0;
    double sideDistance = 0;
    double along = 0;
    double sideStart = 0;
    double sideEnd = 0;
    switch (edge) {
    case NotchEdge::Right: sideDistance = frame.left() + frame.width() - tip.x(); break;
    case NotchEdge::Left: sideDistance = frame.left() - tip.x(); break;
    case NotchEdge::Top: sideDistance = frame.top() - tip.y(); break;
    case NotchEdge::Bottom: sideDistance = frame.top() + frame.height() - tip.y(); break;
    }
    if (edge.isSide()) {
        along = tip.y();
        sideStart = frame.top();
        sideEnd = frame.top() + frame.height();
    } else {
        along = tip.x();
        sideStart = frame.left();
        sideEnd = frame.left() + frame.width();
    }
    if (std::abs(sideDistance) > slack)
        return std::nullopt;
    if (along < sideStart + tailHalfWidth || along > sideEnd - tailHalfWidth)
        return std::nullopt;
    return tailFor(edge, frame, tip);
}
