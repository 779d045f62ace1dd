#pragma once

// Where the workspace panel stands when it has no tail: docked beside the notch, 12
// points from it, inside the screen's usable area by 16 points. Screen coordinates are
// Qt's (logical pixels, y down), as for the tailed placement.

#include "ui/NotchEdge.h"

#include <QRectF>
#include <QSizeF>

namespace WorkspacePlacement {

inline constexpr double dockedGap = 12;
inline constexpr double screenMargin = 16;
inline QSizeF minimumSize() { return {240, 320}; }

// Halves away from zero: 10.5 → 11, −10.5 → −11.
double snap(double value);

// The docked frame for the notch edge, the notch's frame and the usable area, with the
// remembered docked size (capped by the usable area, at least the minimum size). The
// lower bounds are applied first, so a usable area too small for the panel keeps its
// right and bottom sides inside.
QRectF dockedFrame(NotchEdge edge, const QRectF& notch, const QRectF& visible, QSizeF size);

} // namespace WorkspacePlacement
