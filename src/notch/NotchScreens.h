#pragma once

// Which screen the overlay uses, and the camera housing of a screen.

#include "ui/NotchEdge.h"

#include <QList>
#include <QRect>

#include <optional>

class QScreen;

// The screen holding the window the user works in (the desktop's active
// window, by the centre of its frame) when there is one, else the first of
// the list given, else none.
QScreen* preferredScreen(const QList<QScreen*>& screens, const std::optional<QRect>& activeWindowFrame);

// The camera housing of a screen. Linux displays report none; the view
// model's hardwareNotch stays settable so the housing's layout is tested.
std::optional<HardwareNotch> hardwareNotch(const QScreen* screen);
