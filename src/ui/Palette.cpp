#include "ui/Palette.h"

namespace Palette {

QColor rgb(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

namespace {
QColor fromBytes(int red, int green, int blue)
{
    return rgb(red / 255.0, green / 255.0, blue / 255.0);
}
} // namespace

const QColor& black() { static const QColor c(Qt::black); return c; }
const QColor& surfaceBlack() { static const QColor c(Qt::black); return c; }
const QColor& grey48() { static const QColor c = fromBytes(48, 48, 48); return c; }
const QColor& grey45() { static const QColor c = fromBytes(45, 45, 45); return c; }
const QColor& green() { static const QColor c = fromBytes(0, 255, 136); return c; }
const QColor& yellow() { static const QColor c = fromBytes(242, 255, 0); return c; }
const QColor& orange() { static const QColor c = fromBytes(255, 63, 0); return c; }
const QColor& white() { static const QColor c(Qt::white); return c; }
const QColor& grey128() { static const QColor c = fromBytes(128, 128, 128); return c; }

QString textStyle(const QColor& colour)
{
    return QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb));
}

} // namespace Palette
