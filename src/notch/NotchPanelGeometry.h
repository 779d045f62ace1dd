#pragma once

// The notch panel is larger than what it shows; pointer events are resolved
// against the shapes actually shown. These turn the view model's
// edge-independent geometry into rectangles and hit tests in panel
// coordinates (origin top left, y down). Side-effect free; every call reads
// the model afresh.

#include "ui/NotchEdge.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

class NotchViewModel;

class NotchPanelGeometry {
public:
    // panel: the panel's actual size once it exists; none before, when the
    // model's computed panel size stands in.
    explicit NotchPanelGeometry(const NotchViewModel& model, std::optional<QSizeF> panel = std::nullopt);

    struct Context {
        NotchEdge edge;
        QSizeF size;
    };
    Context panelContext() const;

    QRectF notchRect() const;
    QRectF collapsedHitRect() const;
    // Union of the 60.8k squares around a badge's hit points (zero for none).
    QRectF badgeHitRect(const QList<QPointF>& points) const;
    // Within 30.4k of one of the badge's hit points.
    bool badgeContains(const QList<QPointF>& points, QPointF point) const;
    // The card body as shown: drawn cardZoom times larger than the strip, its tail on the
    // ring, slid along the edge where it would leave the shown panel.
    std::optional<QRectF> cardRect(int index) const;
    // The card body plus the gap and the tail between it and the strip.
    std::optional<QRectF> cardHitRect(int index) const;
    // The first ring whose centre lies within half a pitch.
    std::optional<int> ringIndex(double along) const;
    std::optional<int> cardRowIndex(int index, QPointF point) const;
    // A panel point on the card's body in the card's own coordinates (its metrics'), if it is.
    std::optional<QPointF> cardPoint(int index, QPointF point) const;

    // Panel position of a strip position (along from the strip's start, depth).
    QPointF point(double along, double depth) const;
    double margin() const;

private:
    struct CardPlace {
        double zoom;
        double along;   // the body's extent along the edge, as shown
        double depth;   // and across it
        double centre;  // the body's centre along the strip
    };
    CardPlace cardPlace(int index) const;
    QRectF rect(double a0, double l, double d0, double e) const;

    const NotchViewModel& m_model;
    std::optional<QSizeF> m_panel;
};
