#pragma once

// Which screen the overlay uses, and the camera housing of a screen.

#include "notch/NotchEdge.h"

#include <QList>

#include <optional>

class QScreen;

// The screen of the focused window when there is one, else the first of the
// list given, else none.
QScreen* preferredScreen(const QList<QScreen*>& screens);

// The camera housing of a screen. Linux displays report none; the view
// model's hardwareNotch stays settable so the housing's layout is tested.
std::optional<HardwareNotch> hardwareNotch(const QScreen* screen);
