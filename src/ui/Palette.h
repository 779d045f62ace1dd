#pragma once

#include <QColor>
#include <QString>

// The shared opaque colours of the notch, menu-bar, history and workspace views.
namespace Palette {
// An opaque sRGB colour from components in 0–1.
QColor rgb(double red, double green, double blue);

const QColor& black();
const QColor& surfaceBlack();   // the surface of panels, cards and sheets
const QColor& grey48();
const QColor& grey45();
const QColor& green();          // #00FF88
const QColor& yellow();         // #F2FF00
const QColor& orange();         // #FF3F00
const QColor& white();
const QColor& grey128();

// A label's style sheet in one colour on a clear background: "color: #aarrggbb; background: transparent;".
QString textStyle(const QColor& colour);
} // namespace Palette
