#pragma once

// Readable failure messages for the notch's moments and turn notices.

#include "notch/NotchMomentPrinters.h"
#include "notch/TurnNoticeCard.h"

#include <ostream>

inline void PrintTo(const TurnNotice& notice, std::ostream* out)
{
    *out << '{' << notice.providerID.toStdString() << " \"" << notice.thread.toStdString() << '"';
    if (notice.project)
        *out << " in " << notice.project->toStdString();
    *out << '}';
}
