#pragma once

// Readable failure messages for the settings' records.

#include "settings/Updater.h"

#include <ostream>

inline void PrintTo(const Updater::Outcome& outcome, std::ostream* out)
{
    *out << "{update check " << int(outcome.kind);
    if (outcome.date.isValid())
        *out << " at " << outcome.date.toString(Qt::ISODateWithMs).toStdString();
    if (!outcome.text.isEmpty())
        *out << " \"" << outcome.text.toStdString() << '"';
    *out << '}';
}
