#pragma once

// The screen edge the notch overlay hugs, the camera housing it may grow out
// of, and the two helpers that turn edge-independent sizes and positions
// (along the edge, depth into the screen) into panel terms.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class NotchEdge {
public:
    // Case order is also the order of allCases().
    enum Case : quint8 { Right, Left, Top, Bottom };

    // On which side of its anchor a card or a tailed panel lies, seen from the notch.
    enum class TooltipDirection { Leading, Trailing, Up, Down };

    constexpr NotchEdge(Case value = Right) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    // Right and left: the rings run vertically.
    constexpr bool isSide() const { return m_case == Right || m_case == Left; }
    // The unit vector (x, y down) along which the rings run.
    QPointF axis() const { return isSide() ? QPointF(0, 1) : QPointF(1, 0); }
    // The outward unit vector of the edge, in view axes.
    QPointF outward() const;

    QString rawValue() const;
    // Exactly the four raw strings (case-sensitive); anything else gives none.
    static std::optional<NotchEdge> fromRawValue(const QString& raw);
    static QList<NotchEdge> allCases() { return {Right, Left, Top, Bottom}; }

    // The direction in which a ring's card lies: the screen side of the ring.
    TooltipDirection cardDirection() const;

private:
    Case m_case;
};

// The camera housing at the top of a built-in display. Linux displays report
// none; the type stays so the layout and its tests keep the housing's rules.
struct HardwareNotch {
    double width = 0;
    double height = 0;
    bool operator==(const HardwareNotch&) const = default;
};

// (along, depth) on the top and bottom edges, (depth, along) on the side edges.
QSizeF orientedSize(NotchEdge edge, double along, double depth);
// A panel point's y on the side edges, its x on the top and bottom edges.
double alongCoordinate(NotchEdge edge, QPointF point);
// The panel point at (along, depth) for a panel of the given size; along is
// measured from the panel's start.
QPointF panelPoint(NotchEdge edge, QSizeF panel, double along, double depth);
// A rectangle from depth d0 over extent e and from along a0 over length l.
QRectF panelRect(NotchEdge edge, QSizeF panel, double a0, double l, double d0, double e);
