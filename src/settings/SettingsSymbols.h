#pragma once

// Small line symbols of the settings window and the welcome tour, drawn by name
// into a square ("chart.bar.xaxis", "link", "paintbrush", …). An unknown name
// draws a dot.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace SettingsSymbols {
void paint(QPainter& painter, const QString& name, const QRectF& square, const QColor& colour, double lineWidth = 1.5);
bool isKnown(const QString& name);
} // namespace SettingsSymbols
