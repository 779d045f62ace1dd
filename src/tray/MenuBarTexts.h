#pragma once

// The short texts of the tray icon's panel and menu: a window's used share, the
// countdown to its reset, the one-line summary of the agents at work and the
// two ledger lines.

#include "usage/UsageModel.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class LedgerSummary;

// "46% used" (the used fraction in whole percent, halves away from zero);
// the window's summary when it has no used fraction.
QString usedPercentText(const LimitWindow& window);

// "now", "in 5m", "in 2h 58m", a weekday within six calendar days, else month and day: the
// horizons of the reset caption, in short.
QString resetCountdownText(const QDateTime& resetsAt, const QDateTime& now,
                           const CaptionCalendar& calendar = CaptionCalendar::current());

// "All agents idle", "1 agent working", "3 agents working".
QString workingSummaryText(int working);

// "Lifetime: 1.2M tokens out · 12 days" and "This week: 80K out · 3-day streak".
QStringList ledgerLines(const LedgerSummary& summary);
