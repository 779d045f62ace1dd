#pragma once

// The texts of the usage history views, built from the ledger summary: the
// calendar's tooltip, the day popover's lines, the page's captions, the agent
// rows' lines and the pricing note.

#include "ledger/DayDetail.h"
#include "ledger/LedgerSummary.h"

#include <QDateTime>
#include <QString>

namespace HistoryTexts {

// "5.9K tokens out · $1.13", or "No tokens" when output is 0.
QString calendarTooltipTitle(qint64 output, double dollars);
// "Tue, Jan 14, 2025".
QString calendarTooltipDate(const QDate& day);

// "12,345 replies · 3 conversations", "1 reply · 1 conversation", or "No agent work this day".
QString daySubtitle(const DayDetail& detail);
// "12345 replies · 3 conversations", "1 reply · 1 conversation": plain integers.
QString providerCardCounts(const DayDetail::Provider& provider);
// "API value (est.)" when estimated, else "API value".
QString dayDollarsCaption(bool estimated);

// "1,234 replies · 56 conversations · 12 days · since Jan 14, 2025"; "1 reply", "1 day" for one.
QString factsLine(const LedgerSummary::Provider& provider);
// "2.0K fresh input · 1.2M cached context re-read".
QString tokenLine(const LedgerSummary::Provider& provider);
// The first four priced models with their dollars ("Opus 4.1 $12.30 · …"); empty without any.
QString modelsLine(const LedgerSummary::Provider& provider);
// How dollars are priced, which models have no price and which tools are counted.
QString pricingNote(const LedgerSummary& summary);
// How the ledger counts.
QString countingNote();

// The page's text while the ledger has no reply yet.
QString emptyText(bool scanning);
// The caption under the lifetime dollars.
QString lifetimeCaption(bool estimated);
// "active day" for exactly 1, else "active days".
QString activeDaysLabel(int activeDays);
// "Tokens out" of the days from 365 days before now through today, as the calendar keys them
// (a day dated ahead is left out, as the calendar and the week leave it out).
qint64 yearOutput(const LedgerSummary& summary, const QDateTime& now, const LedgerCalendar& calendar);
// "now", "5 minutes ago", "yesterday", "last week", "in 2 hours".
QString relativePhrase(const QDateTime& date, const QDateTime& now);

} // namespace HistoryTexts
