#pragma once

// Readable failure messages for the notch's card layout: the heights and rows that differ.

#include "ui/NotchLayout.h"

#include <ostream>

namespace NotchLayout {
inline void PrintTo(const CardMetrics& card, std::ostream* out)
{
    *out << "{height " << card.height;
    if (card.notesRow)
        *out << ", notes row " << card.notesRow->height() << " at " << card.notesRow->y();
    *out << ", rows";
    for (const QRectF& row : card.rows)
        *out << ' ' << row.height() << " at " << row.y();
    *out << '}';
}
} // namespace NotchLayout
