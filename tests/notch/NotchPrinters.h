#pragma once

// Readable failure messages for the notch's moments, turn notices and card layout.

#include "notch/NotchMoment.h"
#include "notch/TurnNoticeCard.h"
#include "ui/NotchLayout.h"

#include <ostream>

inline void PrintTo(const NotchMoment::Mark& mark, std::ostream* out)
{
    *out << "mark " << int(mark.kind) << " \"" << mark.text.toStdString() << '"';
    if (mark.kind == NotchMoment::Mark::Kind::Provider)
        *out << " glyph " << int(mark.glyph);
}

inline void PrintTo(const NotchMoment& moment, std::ostream* out)
{
    *out << "{\"" << moment.title.toStdString() << '"';
    if (moment.detail)
        *out << " \"" << moment.detail->toStdString() << '"';
    *out << ", ";
    PrintTo(moment.mark, out);
    *out << '}';
}

inline void PrintTo(const TurnNotice& notice, std::ostream* out)
{
    *out << '{' << notice.providerID.toStdString() << " \"" << notice.thread.toStdString() << '"';
    if (notice.project)
        *out << " in " << notice.project->toStdString();
    *out << '}';
}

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
