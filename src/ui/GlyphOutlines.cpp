// Simple original outlines of the provider marks in unit space, drawn when no
// image is bundled. Each is generated from a few parameters; a new mark is a function
// and its row in kMarkOutlines.

#include "ui/ProviderGlyphView.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// n points on a circle, counter-clockwise from angle start (radians).
QPolygonF circle(QPointF centre, double radius, int n, double start = 0, bool reverse = false)
{
    QPolygonF points;
    for (int i = 0; i < n; ++i) {
        const double a = start + (reverse ? -1 : 1) * 2 * kPi * i / n;
        points << QPointF(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
    }
    return points;
}

// An arc of n points from angle a0 to a1.
QPolygonF arc(QPointF centre, double radius, double a0, double a1, int n)
{
    QPolygonF points;
    for (int i = 0; i < n; ++i) {
        const double a = a0 + (a1 - a0) * i / (n - 1);
        points << QPointF(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
    }
    return points;
}

// A twelve-ray sparkle as one polygon.
GlyphShape sparkle()
{
    QPolygonF points;
    const int n = 148;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * kPi * i / n;
        const double r = 0.18 + 0.32 * std::pow(std::fabs(std::cos(6 * a)), 6);
        points << QPointF(0.5 + r * std::cos(a), 0.5 + r * std::sin(a));
    }
    return {{points}};
}

// A ring with six petals around it.
GlyphShape petalRing()
{
    GlyphShape shape;
    shape.outline << circle({0.5, 0.5}, 0.2, 40) << circle({0.5, 0.5}, 0.11, 40, 0, true);
    for (int i = 0; i < 6; ++i) {
        const double a = 2 * kPi * i / 6;
        const QPointF c(0.5 + 0.31 * std::cos(a), 0.5 + 0.31 * std::sin(a));
        shape.outline << circle(c, 0.13, i == 5 ? 25 : 22, a);
    }
    return shape;
}

// Seven dots: one in the middle, six around it.
GlyphShape sevenDots()
{
    GlyphShape shape;
    shape.outline << circle({0.5, 0.5}, 0.14, 25);
    for (int i = 0; i < 6; ++i) {
        const double a = 2 * kPi * i / 6 - kPi / 2;
        shape.outline << circle(QPointF(0.5 + 0.34 * std::cos(a), 0.5 + 0.34 * std::sin(a)), 0.1, 20);
    }
    return shape;
}

// A rounded hexagon with a triangular cut.
GlyphShape cube()
{
    GlyphShape shape;
    QPolygonF hexagon;
    for (int i = 0; i < 118; ++i) {
        const double a = 2 * kPi * i / 118 - kPi / 2;
        const double sector = std::fmod(a + kPi / 2 + 2 * kPi, kPi / 3) - kPi / 6;
        const double r = 0.48 * std::cos(kPi / 6) / std::cos(sector) * 0.98;
        hexagon << QPointF(0.5 + r * std::cos(a), 0.5 + r * std::sin(a));
    }
    QPolygonF cut;
    const QPointF corners[3] = {{0.5, 0.2}, {0.76, 0.66}, {0.24, 0.66}};
    for (int i = 0; i < 118; ++i) {
        const double t = 3.0 * i / 118;
        const int side = int(t);
        const double f = t - side;
        const QPointF a = corners[side % 3];
        const QPointF b = corners[(side + 1) % 3];
        cut << a + (b - a) * f;
    }
    shape.outline << hexagon << cut;
    return shape;
}

// An arch standing on two feet.
GlyphShape arch()
{
    QPolygonF points = arc({0.5, 0.62}, 0.42, kPi, 2 * kPi, 72);
    points << QPointF(0.92, 0.95) << QPointF(0.7, 0.95);
    points << arc({0.5, 0.62}, 0.2, 2 * kPi, kPi, 70);
    points << QPointF(0.3, 0.95) << QPointF(0.08, 0.95);
    return {{points}};
}

// An open ring crossed by a slash.
GlyphShape slashedRing()
{
    QPolygonF ring = arc({0.5, 0.5}, 0.44, kPi / 4 + 0.35, kPi / 4 + 2 * kPi - 0.35, 100);
    QPolygonF inner = arc({0.5, 0.5}, 0.3, kPi / 4 + 2 * kPi - 0.45, kPi / 4 + 0.45, 100);
    ring << inner;
    QPolygonF slash;
    const QPointF from(0.2, 0.8);
    const QPointF to(0.86, 0.14);
    const QPointF direction = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const double angle = std::atan2(direction.y(), direction.x());
    slash << arc(to, 0.05, angle - kPi / 2, angle + kPi / 2, 45);
    slash << arc(from, 0.05, angle + kPi / 2, angle + 3 * kPi / 2, 45);
    return {{ring, slash}};
}

QPolygonF points(std::initializer_list<QPointF> list)
{
    return QPolygonF(QList<QPointF>(list));
}

// A Z of two bars and a diagonal.
GlyphShape zed()
{
    return {{points({{0.02, 0}, {0.98, 0}, {0.98, 0.185}, {0.318, 0.8}, {0.98, 0.8}, {0.98, 1}, {0.02, 1},
                     {0.02, 0.815}, {0.682, 0.2}, {0.02, 0.2}})}};
}

// A chevron over a bar.
GlyphShape prompt()
{
    return {{points({{0.15, 0.1}, {0.62, 0.44}, {0.15, 0.78}, {0.15, 0.6}, {0.44, 0.44}, {0.15, 0.28}}),
             points({{0.15, 0.84}, {0.75, 0.84}, {0.75, 0.96}, {0.15, 0.96}})}};
}

// Each mark once: its outline and the scale it is drawn at in its square.
struct MarkOutline {
    ProviderGlyph glyph;
    GlyphShape (*outline)();
    double scale;
};

constexpr MarkOutline kMarkOutlines[] = {
    {ProviderGlyph::Claude, sparkle, 0.97},     {ProviderGlyph::OpenAI, petalRing, 0.94},
    {ProviderGlyph::Third, sevenDots, 1.0},     {ProviderGlyph::Cursor, cube, 0.97},
    {ProviderGlyph::Antigravity, arch, 1.0},    {ProviderGlyph::Glm, zed, 0.95},
    {ProviderGlyph::Grok, slashedRing, 1.0},    {ProviderGlyph::OpenCode, prompt, 0.95},
};

const MarkOutline* markOutline(ProviderGlyph glyph)
{
    for (const MarkOutline& mark : kMarkOutlines)
        if (mark.glyph == glyph)
            return &mark;
    return nullptr;
}

} // namespace

double glyphScale(ProviderGlyph glyph)
{
    const MarkOutline* mark = markOutline(glyph);
    return mark ? mark->scale : 1.0;
}

GlyphShape glyphOutline(ProviderGlyph glyph)
{
    const MarkOutline* mark = markOutline(glyph);
    return mark ? mark->outline() : GlyphShape{};
}
