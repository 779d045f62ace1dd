#include "notch/ShelfBadge.h"

#include "ui/Palette.h"
#include "ui/NotchFont.h"
#include "ui/NotchSymbols.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kLineWidth = 88.0 / 13.0;
constexpr double kShelfDisc = 5456.0 / 117.0;
constexpr double kSymbolSize = 9856.0 / 585.0;
constexpr double kCountSize = 880.0 / 117.0;
constexpr double kCountPadding = 308.0 / 117.0;
constexpr QPointF kCountOffset(616.0 / 117.0, -440.0 / 117.0);

// The symbol's box: a tray glyph is a little wider than tall.
QRectF symbolRect(QPointF centre)
{
    const double w = kSymbolSize * 1.25, h = kSymbolSize;
    return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

const QFont& countFont()
{
    static const QFont font = NotchFont::systemFont(kCountSize, QFont::DemiBold);
    return font;
}

} // namespace

std::pair<double, double> ShelfBadge::trimRange(NotchEdge edge, bool convex)
{
    double start = 0, end = 0;
    switch (edge) {
    case NotchEdge::Right: start = 0.75; end = 1.0; break;
    case NotchEdge::Left: start = 0.5; end = 0.75; break;
    case NotchEdge::Top: start = 0.5; end = 0.75; break;
    case NotchEdge::Bottom: start = 0.25; end = 0.5; break;
    }
    if (convex) {
        start = std::fmod(start + 0.5, 1.0);
        end = start + 0.25;
    }
    // The stored quarters are measured the other way round: mirror them onto the
    // clockwise-from-the-right circle the arc is drawn on.
    const double d = (edge == NotchEdge::Right || edge == NotchEdge::Left) ? 1.0 : 0.5;
    const auto w = [d](double x) { return std::fmod(std::fmod(d - x, 1.0) + 1.0, 1.0); };
    const double from = w(end);
    double to = w(start);
    if (to <= from)
        to += 1.0;
    return {from, to};
}

double ShelfBadge::frameSide() const
{
    return 2 * arcRadius + kLineWidth;
}

QString ShelfBadge::symbolName() const
{
    return count != 0 ? QStringLiteral("tray.full") : QStringLiteral("tray.and.arrow.down");
}

QRectF ShelfBadge::countCapsule(QPointF centre) const
{
    if (count < 1)
        return {};
    const QFontMetricsF metrics(countFont());
    const double height = metrics.height();
    const double width = std::max(height, metrics.horizontalAdvance(QString::number(count)) + 2 * kCountPadding);
    const QRectF symbol = symbolRect(centre);
    return QRectF(symbol.right() - width, symbol.top(), width, height).translated(kCountOffset);
}

void ShelfBadge::paint(QPainter& p, QPointF centre, double open) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double opacity = p.opacity();

    // The arc, moved by arcOffset and shrinking away as the badge opens.
    {
        p.save();
        p.setOpacity(opacity * std::clamp(1 - open, 0.0, 1.0));
        p.translate(centre + QPointF(arcOffset.width(), arcOffset.height()));
        const double scale = 1 - 0.14 * open;
        p.scale(scale, scale);
        QPen pen(Palette::black(), kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const auto [from, to] = trimRange();
        const double r = arcRadius;
        // Clockwise on screen is a negative Qt angle.
        p.drawArc(QRectF(-r, -r, 2 * r, 2 * r), -int(std::lround(from * 360 * 16)),
                  -int(std::lround((to - from) * 360 * 16)));
        p.restore();
    }

    const double shown = std::clamp(open, 0.0, 1.0);
    // The disc settles from 1.1 to full size.
    {
        p.save();
        p.setOpacity(opacity * shown);
        const double d = kShelfDisc * (1.1 - 0.1 * open);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::black());
        p.drawEllipse(QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d));
        p.restore();
    }

    // The symbol and the count grow from half size.
    p.setOpacity(opacity * shown);
    p.translate(centre);
    const double scale = 0.5 + 0.5 * open;
    p.scale(scale, scale);
    p.translate(-centre);
    NotchSymbols::paint(p, symbolName(), symbolRect(centre), Palette::white());
    if (const QRectF capsule = countCapsule(centre); !capsule.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::green());
        p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        p.setFont(countFont());
        p.setPen(Palette::black());
        p.drawText(capsule, Qt::AlignCenter, QString::number(count));
    }
    p.restore();
}
