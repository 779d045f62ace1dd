#pragma once

// Readable failure messages for what the ledger's days add up to: totals, prices and levels.

#include "ledgerscan/LedgerPrinters.h"

#include "ledger/DayDetail.h"
#include "ledger/LedgerPricing.h"
#include "ledger/LedgerSummary.h"
#include "ledger/TokenLevels.h"

#include <ostream>

inline void PrintTo(const LedgerDayPrice& price, std::ostream* out)
{
    *out << "{$" << price.dollars;
    for (const auto& [model, dollars] : price.modelDollars)
        *out << ", " << model.toStdString() << " $" << dollars;
    *out << ", unpriced output " << price.unpricedOutput << (price.estimated ? ", estimated" : "") << '}';
}

inline void PrintTo(const TokenLevels& levels, std::ostream* out)
{
    *out << "levels above";
    for (qint64 threshold : levels.thresholds())
        *out << ' ' << threshold;
}

inline void PrintTo(const DayDetail& detail, std::ostream* out)
{
    *out << '{' << detail.date.toString(Qt::ISODate).toStdString() << ' ';
    PrintTo(detail.totals, out);
    *out << " $" << detail.dollars << " in " << detail.conversations << " conversations"
         << (detail.estimated ? " (estimated)" : "");
    for (const DayDetail::Provider& provider : detail.providers) {
        *out << ", " << provider.id.toStdString() << ' ';
        PrintTo(provider.totals, out);
        *out << " $" << provider.dollars << " in " << provider.conversations << " [";
        for (qsizetype i = 0; i < provider.models.size(); ++i) {
            const DayDetail::Model& model = provider.models.at(i);
            *out << (i ? ", " : "") << model.model.toStdString() << ' ';
            PrintTo(model.tokens, out);
            if (model.dollars)
                *out << " $" << *model.dollars;
        }
        *out << ']';
    }
    *out << '}';
}

inline void PrintTo(const LedgerSummary& summary, std::ostream* out)
{
    *out << "{lifetime ";
    PrintTo(summary.lifetime, out);
    *out << " $" << summary.lifetimeDollars << ", this week ";
    PrintTo(summary.thisWeek, out);
    *out << " $" << summary.thisWeekDollars << ", " << summary.activeDays << " active days from "
         << summary.firstDay.toString(Qt::ISODate).toStdString() << ", streak " << summary.currentStreak
         << " (longest " << summary.longestStreak << "), unpriced output " << summary.unpricedOutput
         << (summary.dollarsEstimated ? ", estimated" : "") << ", " << summary.details.size() << " detailed days, ";
    PrintTo(summary.levels, out);
    for (const LedgerSummary::Provider& provider : summary.providers) {
        *out << ", " << provider.id.toStdString() << ' ';
        PrintTo(provider.totals, out);
        *out << " $" << provider.dollars << " on " << provider.activeDays << " days from "
             << provider.firstDay.toString(Qt::ISODate).toStdString() << ", " << provider.conversations
             << " conversations, top \"" << provider.topModels.join(QStringLiteral("\", \"")).toStdString() << '"';
    }
    *out << '}';
}
