#pragma once

// The settings orb beyond the strip's far end and the shelf badge before its
// start. At rest each is a black quarter arc; under the pointer the arc
// shrinks away while a black disc settles in with the gear (or the shelf's
// item count).

#include "ui/NotchEdge.h"

#include <QPainter>
#include <QSizeF>

#include <functional>

struct NotchBadge {
    NotchEdge edge;
    bool convex = false;  // joined to a hardware notch
    double arcRadius = 0;
    QSizeF arcOffset;  // from the badge centre to the arc's centre

    // The quarter of the circle the arc covers, as fractions of the circle
    // starting at its rightmost point and running clockwise on screen.
    std::pair<double, double> arcTrim() const;
    // The square the badge draws in.
    double frameSide() const;

    // hover runs from 0 (at rest) to 1 (under the pointer); the settings orb
    // draws the gear, the shelf badge its count.
    void paintOrb(QPainter& painter, QPointF centre, double hover) const;
    void paintShelf(QPainter& painter, QPointF centre, double open, int count) const;
};

// The shelf's own look may be installed by the shelf; the default draws the
// orb's arc and disc with the item count.
namespace ShelfBadgePainter {
using Function = std::function<void(QPainter&, const NotchBadge&, QPointF centre, double open, int count)>;
void install(Function painter);
} // namespace ShelfBadgePainter
