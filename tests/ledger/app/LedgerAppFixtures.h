#pragma once

// Small builders for ledger days in the app-side ledger tests.

#include "ledgerscan/LedgerData.h"

#include <QString>

#include <initializer_list>
#include <utility>

namespace ledgertest {

inline TokenTotals totals(qint64 input, qint64 output, qint64 cacheWrite = 0, qint64 cacheRead = 0,
                          qint64 replies = 1, qint64 cacheWrite1h = 0)
{
    TokenTotals t;
    t.input = input;
    t.output = output;
    t.cacheWrite = cacheWrite;
    t.cacheRead = cacheRead;
    t.replies = replies;
    t.cacheWrite1h = cacheWrite1h;
    return t;
}

// A version-2 day: its totals are the sum of the per-model counts.
inline LedgerDay dayByModel(std::initializer_list<std::pair<QString, TokenTotals>> models,
                            std::initializer_list<QString> conversations = {})
{
    LedgerDay day;
    for (const auto& [key, counts] : models) {
        day.byModel.insert(key, counts);
        day.totals += counts;
        QString plain = key;
        if (plain.endsWith(QLatin1String("@long")))
            plain.chop(5);
        day.outputByModel[plain] += counts.output;
    }
    for (const QString& id : conversations)
        day.conversations.insert(id);
    return day;
}

// A version-1 day: totals and output per model, no per-model breakdown.
inline LedgerDay versionOneDay(const TokenTotals& dayTotals,
                               std::initializer_list<std::pair<QString, qint64>> outputs)
{
    LedgerDay day;
    day.totals = dayTotals;
    for (const auto& [model, output] : outputs)
        day.outputByModel.insert(model, output);
    return day;
}

} // namespace ledgertest
