#pragma once

// Texts that carry the point get the room they need: one line when it fits,
// else broken at word boundaries over a few lines; only what still does not
// fit is cut, on the last line.

#include <QFont>
#include <QString>
#include <QStringList>

class QPaintDevice;

struct FittedText {
    QStringList lines;
    // Part of the text is left out (an ellipsis stands for it).
    bool elided = false;
    // The widest line, as the font measures it.
    double width = 0;
};

// The text broken into at most maxLines lines no wider than width; the last
// line is elided with lastLine (Qt::ElideMiddle keeps a name's distinct end).
// Measured on device, or on the screen's metrics when none.
FittedText fitText(const QString& text, const QFont& font, double width, int maxLines = 2,
                   Qt::TextElideMode lastLine = Qt::ElideRight, QPaintDevice* device = nullptr);
