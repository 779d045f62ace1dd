#pragma once

// Where a panel that points at the notch with a tail goes, and where its tail
// sits. Shared by the workspace, shelf and turn-notice panels. Screen
// coordinates are logical pixels with y down, as Qt reports them.

#include "ui/NotchEdge.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QScreen;

// Depth of the tail; a tailed panel's frame reserves it on the side facing the tip.
inline constexpr double tailDepth = 1100.0 / 39.0;
// Half the tail's width; a tip closer than this to either end of the tail side
// cannot carry the tail.
inline constexpr double tailHalfWidth = 638.0 / 39.0;
// A placed panel keeps at least this distance from every side of the visible frame.
inline constexpr double tailedPanelScreenMargin = 16.0;

// Where a panel's tail points. Direction is where the panel lies as seen from
// the tip; offset is the tip's position along the tail side: from the panel's
// top edge for leading and trailing, from its left edge for up and down.
struct PanelTail {
    NotchEdge::TooltipDirection direction = NotchEdge::TooltipDirection::Leading;
    double offset = 0;
    bool operator==(const PanelTail&) const = default;
};

// The frame of a tailed panel whose preferred content size is `size` (tail not
// included) and smallest content size `minimum`, pointing at `tip` from the
// notch on `edge`, kept 16 px inside `visibleFrame` (the screen less panels and
// docks). Its width (side edges) or height (top and bottom) includes tailDepth.
// The origin is snapped to whole pixels, halves away from zero; the size keeps
// its fractions.
QRectF placeTailedPanel(NotchEdge edge, const QRectF& visibleFrame, QPointF tip, QSizeF size, QSizeF minimum);

// The tail a panel with `frame` draws towards `tip` on `edge`.
PanelTail tailFor(NotchEdge edge, const QRectF& frame, QPointF tip);

// After the user moved or resized a tailed panel: its tail when the frame still
// touches the tip (within 2 px on the tail side, and the tip at least
// tailHalfWidth from both ends of that side), else none.
std::optional<PanelTail> attachedTail(NotchEdge edge, const QRectF& frame, QPointF tip);

// The point a tailed panel touches at the notch, in screen coordinates
// (logical pixels, y down), with the notch's edge and screen.
struct NotesAnchor {
    NotchEdge edge;
    QPointF tip;
    QScreen* screen = nullptr;
    bool operator==(const NotesAnchor& other) const
    {
        return edge == other.edge && tip.x() == other.tip.x() && tip.y() == other.tip.y() && screen == other.screen;
    }
};
