#pragma once

// The small set of bundled vector symbols the notch draws, keyed by the
// names the views use ("gearshape", "checkmark.circle", …), tinted at
// drawing time.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace NotchSymbols {

// Whether a symbol of that name is bundled.
bool has(const QString& name);
// Draws the symbol fitted into rect in one colour; an unknown name draws a
// plain circle so a missing icon still shows a mark.
void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);

} // namespace NotchSymbols
