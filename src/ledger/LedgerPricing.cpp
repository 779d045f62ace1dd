#include "ledger/LedgerPricing.h"

#include "ledgerscan/APIPricing.h"

#include <cmath>

namespace {

// A day counter's share, rounded to the nearest token with halves away from zero.
qint64 apportion(qint64 counter, double share)
{
    return std::llround(double(counter) * share);
}

QString withoutLongSuffix(const QString& key)
{
    return key.endsWith(APIPricing::longSuffix) ? key.chopped(APIPricing::longSuffix.size()) : key;
}

} // namespace

namespace LedgerPricing {

double cost(const TokenTotals& counts, qint64 fiveMinuteWrites, qint64 oneHourWrites,
            const APIPricing::Rates& rates)
{
    double sum = double(counts.input) * rates.input;
    sum += double(fiveMinuteWrites) * rates.cacheWrite5m;
    sum += double(oneHourWrites) * rates.cacheWrite1h;
    sum += double(counts.cacheRead) * rates.cacheRead;
    sum += double(counts.output) * rates.output;
    return sum / 1'000'000.0;
}

LedgerDayPrice price(const LedgerDay& day)
{
    LedgerDayPrice result;

    if (!day.byModel.isEmpty()) {
        for (auto it = day.byModel.cbegin(); it != day.byModel.cend(); ++it) {
            const QString& key = it.key();
            const TokenTotals& counts = it.value();
            const APIPricing::Entry* entry = APIPricing::entry(key);
            if (!entry) {
                result.unpricedOutput += counts.output;
                continue;
            }
            const bool isLong = key.endsWith(APIPricing::longSuffix) && entry->longRates.has_value();
            const APIPricing::Rates& rates = isLong ? *entry->longRates : entry->rates;
            const qint64 oneHour = std::min(counts.cacheWrite, counts.cacheWrite1h);
            const qint64 fiveMinute = counts.cacheWrite - oneHour;
            result.modelDollars[withoutLongSuffix(key)] += cost(counts, fiveMinute, oneHour, rates);
        }
    } else {
        qint64 totalOutput = 0;
        for (auto it = day.outputByModel.cbegin(); it != day.outputByModel.cend(); ++it)
            totalOutput += it.value();
        if (totalOutput < 1)
            return result;
        for (auto it = day.outputByModel.cbegin(); it != day.outputByModel.cend(); ++it) {
            const QString& model = it.key();
            const double share = double(it.value()) / double(totalOutput);
            TokenTotals counts;
            counts.input = apportion(day.totals.input, share);
            counts.output = apportion(day.totals.output, share);
            counts.cacheWrite = apportion(day.totals.cacheWrite, share);
            counts.cacheRead = apportion(day.totals.cacheRead, share);
            counts.replies = apportion(day.totals.replies, share);
            counts.cacheWrite1h = apportion(day.totals.cacheWrite1h, share);
            const APIPricing::Entry* entry = APIPricing::entry(model);
            if (!entry) {
                result.unpricedOutput += it.value();
                continue;
            }
            // A version-1 day has no one-hour split for Claude: all of a Claude
            // model's cache writes are priced at the one-hour rate.
            qint64 oneHour = 0;
            if (model.startsWith(QLatin1String("claude")))
                oneHour = counts.cacheWrite;
            else
                oneHour = std::min(counts.cacheWrite1h, counts.cacheWrite);
            result.modelDollars[model] += cost(counts, counts.cacheWrite - oneHour, oneHour, entry->rates);
        }
        result.estimated = true;
    }

    for (const auto& [model, dollars] : result.modelDollars)
        result.dollars += dollars;
    return result;
}

} // namespace LedgerPricing
