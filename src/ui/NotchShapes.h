#pragma once

// The outline of the notch body and the tail triangle of every panel that
// points at the notch.

#include "ui/NotchEdge.h"

#include <QPainterPath>
#include <QRectF>

#include <optional>

// A tab standing out from the screen edge: two rounded inner corners and,
// where it meets the screen edge, two concave flares.
struct SideNotchShape {
    NotchEdge edge;
    std::optional<HardwareNotch> joining;
    double curlRadius = 0;
    double cornerRadius = 0;

    QPainterPath path(const QRectF& rect) const;
};

// A triangle whose base is the side of the rectangle facing the card and
// whose tip is the middle of the opposite side.
struct TooltipTail {
    NotchEdge::TooltipDirection direction;

    QPainterPath path(const QRectF& rect) const;
};
