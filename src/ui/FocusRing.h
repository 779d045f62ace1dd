#pragma once

// The ring a control draws around itself while it has the keyboard focus, the same on
// every window: a 2 px line in the app's green over dark surfaces, in black over light
// ones (the chosen segment, the chosen tab), so the focus shows at 3:1 or more whatever
// lies behind it.

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace FocusRing {

constexpr double kWidth = 2;
// The room a control keeps around what it draws, for a ring drawn outside it.
constexpr int kMargin = 3;

// Whether the widget shows its ring: it has the keyboard focus.
bool shows(const QWidget& widget);
// The ring's colour over this colour.
QColor colourOver(const QColor& behind);
// Strokes the ring inside rect, with rounded corners of this radius (measured at rect).
void paint(QPainter& painter, const QRectF& rect, double radius, const QColor& behind);

} // namespace FocusRing
