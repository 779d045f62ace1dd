#include "ui/FocusRing.h"

#include "ui/Palette.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace FocusRing {

namespace {

double luminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

bool shows(const QWidget& widget)
{
    return widget.hasFocus() && widget.isEnabled();
}

QColor colourOver(const QColor& behind)
{
    const QColor& green = Palette::green();
    return contrast(green, behind) >= 3 ? green : Palette::black();
}

void paint(QPainter& painter, const QRectF& rect, double radius, const QColor& behind)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colourOver(behind), kWidth));
    const double half = kWidth / 2;
    const double r = std::max(0.0, radius - half);
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), r, r);
    painter.restore();
}

} // namespace FocusRing
