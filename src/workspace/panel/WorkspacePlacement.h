#pragma once

// Where the workspace panel stands when it has no tail: docked beside the notch, 12
// points from it, inside the screen's usable area by 16 points. And the test of whether
// a tailed panel the user moved still carries its tail.
//
// Like the tailed placement, these work in bottom-left coordinates (y grows upwards);
// toBottomLeft and fromBottomLeft convert Qt's top-left screen rectangles at the edge
// (a mirror about y = 0, so every distance and containment is kept).

#include "notch/NotchEdge.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace WorkspacePlacement {

inline constexpr double dockedGap = 12;
inline constexpr double screenMargin = 16;
inline QSizeF minimumSize() { return {240, 320}; }

// Halves away from zero: 10.5 → 11, −10.5 → −11.
double snap(double value);

// The docked frame for the notch edge, the notch's frame and the usable area, with the
// remembered docked size (capped by the usable area, at least the minimum size).
QRectF dockedFrame(NotchEdge edge, const QRectF& notch, const QRectF& visible, QSizeF size);

// A frame the user moved still carries the tail of an anchor at tip on that edge: its
// tail side is within 2 points of the tip, and the tip is at least the tail's half
// width inside both ends of that side.
bool carriesTail(NotchEdge edge, const QRectF& frame, QPointF tip);

QRectF toBottomLeft(const QRectF& topLeftRect);
QRectF fromBottomLeft(const QRectF& bottomLeftRect);
QPointF toBottomLeft(QPointF topLeftPoint);

} // namespace WorkspacePlacement
