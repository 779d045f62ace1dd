#pragma once

// Readable failure messages for the notch's moments (without the turn notice card, whose
// placement constants would meet the layout's in a file that uses the layout's names).

#include "notch/NotchMoment.h"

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
