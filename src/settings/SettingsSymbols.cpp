#include "settings/SettingsSymbols.h"

#include <QPainterPath>

#include <cmath>

namespace SettingsSymbols {
namespace {

// Every symbol is drawn on a 24 × 24 grid.
QPainterPath path(const QString& name)
{
    QPainterPath p;
    if (name == QLatin1String("chart.bar.xaxis")) {
        p.moveTo(3, 21); p.lineTo(21, 21);
        p.addRect(5, 12, 3, 7); p.addRect(10.5, 6, 3, 13); p.addRect(16, 9, 3, 10);
    } else if (name == QLatin1String("link")) {
        p.addRoundedRect(2, 8, 11, 8, 4, 4);
        p.addRoundedRect(11, 8, 11, 8, 4, 4);
    } else if (name == QLatin1String("paintbrush")) {
        p.moveTo(20, 3); p.lineTo(10, 13);
        p.moveTo(9, 14); p.cubicTo(5, 14, 5, 18, 3, 21); p.cubicTo(8, 21, 11, 19, 11, 16); p.closeSubpath();
    } else if (name == QLatin1String("note.text")) {
        p.addRoundedRect(4, 3, 16, 18, 2, 2);
        p.moveTo(8, 8); p.lineTo(16, 8); p.moveTo(8, 12); p.lineTo(16, 12); p.moveTo(8, 16); p.lineTo(13, 16);
    } else if (name == QLatin1String("rectangle.on.rectangle")) {
        p.addRoundedRect(3, 8, 14, 12, 2, 2);
        p.moveTo(7, 5); p.lineTo(19, 5); p.quadTo(21, 5, 21, 7); p.lineTo(21, 16);
    } else if (name == QLatin1String("keyboard")) {
        p.addRoundedRect(2, 6, 20, 12.5, 2.5, 2.5);
        for (const double x : {7.0, 12.0, 17.0}) {
            p.moveTo(x - 0.25, 10.5); p.lineTo(x + 0.25, 10.5);
        }
        p.moveTo(8, 14.5); p.lineTo(16, 14.5);
    } else if (name == QLatin1String("gearshape")) {
        p.addEllipse(QPointF(12, 12), 3.5, 3.5);
        p.addEllipse(QPointF(12, 12), 7.5, 7.5);
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.moveTo(12 + 7.5 * std::cos(a), 12 + 7.5 * std::sin(a));
            p.lineTo(12 + 10 * std::cos(a), 12 + 10 * std::sin(a));
        }
    } else if (name == QLatin1String("circle.dashed")) {
        for (int i = 0; i < 12; ++i)
            p.arcMoveTo(3, 3, 18, 18, i * 30), p.arcTo(3, 3, 18, 18, i * 30, 18);
    } else if (name == QLatin1String("text.badge.plus")) {
        p.moveTo(3, 6); p.lineTo(14, 6); p.moveTo(3, 11); p.lineTo(14, 11); p.moveTo(3, 16); p.lineTo(10, 16);
        p.moveTo(18, 13); p.lineTo(18, 21); p.moveTo(14, 17); p.lineTo(22, 17);
    } else if (name == QLatin1String("square.and.pencil")) {
        p.moveTo(11, 4); p.lineTo(5, 4); p.quadTo(3, 4, 3, 6); p.lineTo(3, 19); p.quadTo(3, 21, 5, 21);
        p.lineTo(18, 21); p.quadTo(20, 21, 20, 19); p.lineTo(20, 13);
        p.moveTo(20, 3); p.lineTo(10, 13); p.lineTo(9, 15); p.lineTo(11, 14); p.lineTo(21, 4);
    } else if (name == QLatin1String("paperplane")) {
        p.moveTo(21, 3); p.lineTo(3, 10); p.lineTo(10, 13); p.lineTo(13, 21); p.closeSubpath();
        p.moveTo(10, 13); p.lineTo(21, 3);
    } else if (name == QLatin1String("sparkles")) {
        const auto star = [&p](double x, double y, double r) {
            p.moveTo(x, y - r); p.quadTo(x, y, x + r, y); p.quadTo(x, y, x, y + r);
            p.quadTo(x, y, x - r, y); p.quadTo(x, y, x, y - r);
        };
        star(10, 13, 8); star(18, 6, 4); star(19, 18, 3);
    }
    return p;
}

} // namespace

bool isKnown(const QString& name)
{
    return !path(name).isEmpty();
}

void paint(QPainter& painter, const QString& name, const QRectF& square, const QColor& colour, double lineWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(square.topLeft());
    painter.scale(square.width() / 24.0, square.height() / 24.0);
    const double scale = square.width() / 24.0;
    QPen pen(colour, lineWidth / (scale > 0 ? scale : 1));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPainterPath shape = path(name);
    if (shape.isEmpty()) {
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(12, 12), 3, 3);
    } else {
        painter.drawPath(shape);
    }
    painter.restore();
}

} // namespace SettingsSymbols
