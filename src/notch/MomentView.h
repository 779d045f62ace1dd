#pragma once

// The view of one moment: its mark in a square box, then its title and,
// when there is one, its dimmer detail line; as wide as its content and
// never wider than a maximum. A title or detail that does not fit that
// width takes a second line; only what two lines cannot hold is cut.

#include "notch/NotchMoment.h"

#include <QPainter>
#include <QSizeF>
#include <QStringList>

struct MomentView {
    NotchMoment moment;
    double maxWidth = 0;

    // The lines the view draws.
    struct Lines {
        QStringList title;
        QStringList detail;
        // Part of the title or the detail is cut.
        bool elided = false;
    };
    Lines lines() const;

    QSizeF size() const;
    // Draws the view centred on centre.
    void paint(QPainter& painter, QPointF centre) const;
};
