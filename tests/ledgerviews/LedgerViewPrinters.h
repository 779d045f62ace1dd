#pragma once

// Readable failure messages for what the usage history views show.

#include "ledger/app/LedgerSummaryPrinters.h"

#include "ledgerviews/DayDetailView.h"

#include <ostream>

inline void PrintTo(const ProviderName& name, std::ostream* out)
{
    *out << '"' << name.name.toStdString() << "\" glyph " << int(name.glyph);
}
