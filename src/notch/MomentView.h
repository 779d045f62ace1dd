#pragma once

// The view of one moment: its mark in a square box, then its title and,
// when there is one, its dimmer detail line; as wide as its content and
// never wider than a maximum, longer texts cut at the end of their line.

#include "notch/NotchMoment.h"

#include <QPainter>
#include <QSizeF>

struct MomentView {
    NotchMoment moment;
    double maxWidth = 0;

    QSizeF size() const;
    // Draws the view centred on centre.
    void paint(QPainter& painter, QPointF centre) const;
};
