#pragma once

// The three fonts every text of the notch uses (ring labels, card titles,
// card and moment details), shared with the turn notice. A size is a pixel
// size: one point of the design is one device-independent pixel.

#include <QFont>
#include <QString>

namespace NotchFont {

// 14.2211 px semibold: ring labels.
const QFont& label();
// 13.6944 px semibold: card titles, moment titles.
const QFont& title();
// 9.4807 px regular: card rows, moment details.
const QFont& detail();

// The system font family at a pixel size and weight (the numeral of a
// moment and symbol glyph sizes use this too).
QFont systemFont(double pixelSize, QFont::Weight weight);

// Chooses the family every notch font uses instead of the system's. Takes
// effect only before the first font is made (tests pin a font this way so
// line heights are stable).
void setFamily(const QString& family);
QString family();

} // namespace NotchFont
