#include "notch/NotchBadges.h"

#include "ui/Palette.h"
#include "ui/NotchFont.h"
#include "ui/NotchLayout.h"
#include "ui/NotchSymbols.h"
#include "notch/ShelfBadge.h"

#include <cmath>

using NotchLayout::k;

namespace {

constexpr double kArcWidth = k(7.2);
constexpr double kDisc = k(49.6);

ShelfBadgePainter::Function& installedShelf()
{
    static ShelfBadgePainter::Function function;
    return function;
}

void paintArc(QPainter& p, const NotchBadge& badge, QPointF centre, double hover)
{
    const auto [start, end] = badge.arcTrim();
    p.save();
    p.setOpacity(p.opacity() * (1 - hover));
    const QPointF arcCentre = centre + QPointF(badge.arcOffset.width(), badge.arcOffset.height());
    p.translate(arcCentre);
    const double scale = 1 - 0.14 * hover;
    p.scale(scale, scale);
    QPen pen(Palette::black(), kArcWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double r = badge.arcRadius;
    // Clockwise on screen from the rightmost point is a negative Qt angle.
    p.drawArc(QRectF(-r, -r, 2 * r, 2 * r), -int(std::lround(start * 360 * 16)), -int(std::lround((end - start) * 360 * 16)));
    p.restore();
}

void paintDisc(QPainter& p, QPointF centre, double hover)
{
    p.save();
    p.setOpacity(p.opacity() * hover);
    const double d = kDisc * (1.1 - 0.1 * hover);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::black());
    p.drawEllipse(QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d));
    p.restore();
}

} // namespace

std::pair<double, double> NotchBadge::arcTrim() const
{
    double start = 0;
    switch (edge) {
    case NotchEdge::Right: start = 0.75; break;
    case NotchEdge::Left: start = 0.5; break;
    case NotchEdge::Top: start = 0.5; break;
    case NotchEdge::Bottom: start = 0.25; break;
    }
    if (convex)
        start = std::fmod(start + 0.5, 1.0);
    return {start, start + 0.25};
}

double NotchBadge::frameSide() const
{
    return 2 * arcRadius + kArcWidth;
}

void NotchBadge::paintOrb(QPainter& p, QPointF centre, double hover) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintArc(p, *this, centre, hover);
    paintDisc(p, centre, hover);
    // The gear grows from half size, turning a sixth of a circle into place.
    p.setOpacity(p.opacity() * hover);
    p.translate(centre);
    p.rotate(-60 * (1 - hover));
    const double scale = 0.5 + 0.5 * hover;
    p.scale(scale, scale);
    const double side = k(22.4);
    NotchSymbols::paint(p, QStringLiteral("gearshape"), QRectF(-side / 2, -side / 2, side, side), Palette::white());
    p.restore();
}

void NotchBadge::paintShelf(QPainter& p, QPointF centre, double open, int count) const
{
    if (installedShelf()) {
        installedShelf()(p, *this, centre, open, count);
        return;
    }
    ShelfBadge{open > 0.5, edge, convex, arcRadius, arcOffset, count}.paint(p, centre, open);
}

namespace ShelfBadgePainter {
void install(Function painter)
{
    installedShelf() = std::move(painter);
}
} // namespace ShelfBadgePainter
