#pragma once

// Which screen the overlay uses, the camera housing of a screen, and where on the screen the
// overlay's panel goes.

#include "ui/NotchEdge.h"

#include <QList>
#include <QRect>
#include <QSizeF>

#include <optional>

class NotchViewModel;
class QScreen;

// The screen holding the window the user works in (the desktop's active
// window, by the centre of its frame) when there is one, else the first of
// the list given, else none.
QScreen* preferredScreen(const QList<QScreen*>& screens, const std::optional<QRect>& activeWindowFrame);

// The camera housing of a screen. Linux displays report none; the view
// model's hardwareNotch stays settable so the housing's layout is tested.
std::optional<HardwareNotch> hardwareNotch(const QScreen* screen);

// The panel's frame on a screen (frame and usable area in screen
// coordinates) for an edge and a content size: sizes rounded up to whole
// pixels, the position rounded to the nearest, halves away from zero. Along
// the edge it stays inside the usable area, but for the overshoot at each end
// (the empty room the panel keeps for cards).
QRect panelFrame(const QRect& screenFrame, const QRect& usableFrame, bool hasHardwareNotch, NotchEdge edge,
                 QSizeF size, double overshoot = 0);
// Writes the screen's sizes and camera housing into the model, each only when it changed.
void applyScreenMetrics(QScreen* screen, NotchViewModel& model);
