#pragma once

// The shelf badge at the start of the notch strip, where the shelf panel points its tail.
// Closed it is a black quarter arc; open, the arc gives way to a black disc with a tray
// symbol and, with items on the shelf, their count on a green capsule. The root view
// places and scales it; the open fraction it is drawn at is animated by the root view's
// motion (a spring, none with reduced motion).

#include "ui/NotchEdge.h"

#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <utility>

struct ShelfBadge {
    bool isOpen = false;
    NotchEdge edge = NotchEdge::Right;
    bool convex = false;  // joined to a hardware notch
    double arcRadius = 0;
    QSizeF arcOffset;     // moves the arc only, never the disc or the symbol
    int count = 0;

    // The quarter of the circle the arc covers, as fractions from its rightmost point
    // running clockwise on screen.
    static std::pair<double, double> trimRange(NotchEdge edge, bool convex);
    std::pair<double, double> trimRange() const { return trimRange(edge, convex); }

    // The square the badge draws in: 2 × arcRadius plus the arc's line width.
    double frameSide() const;
    QString symbolName() const;
    // Where the count capsule lies for a badge centred at centre; empty without items.
    QRectF countCapsule(QPointF centre) const;

    // Draws at an open fraction (0 closed, 1 open; the spring may overshoot a little).
    void paint(QPainter& painter, QPointF centre, double open) const;
    // Draws at isOpen.
    void paint(QPainter& painter, QPointF centre) const { paint(painter, centre, isOpen ? 1 : 0); }
};
