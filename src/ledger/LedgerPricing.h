#pragma once

// What a provider-day would have cost at the API list prices. The ledger
// keeps token counts only; prices are worked out whenever it is summarised.

#include "ledgerscan/APIPricing.h"
#include "ledgerscan/LedgerData.h"

#include <QString>

#include <map>

struct LedgerDayPrice {
    // Dollars per model id (without "@long"; both context tiers added together).
    std::map<QString, double> modelDollars;
    // Output tokens of models the price table does not know.
    qint64 unpricedOutput = 0;
    // True when the day had no per-model breakdown and was apportioned by output share.
    bool estimated = false;
    // The sum of modelDollars.
    double dollars = 0;

    bool operator==(const LedgerDayPrice& other) const = default;
};

namespace LedgerPricing {

// Prices one provider-day. Days with a per-model breakdown are priced per
// model key, splitting cache writes into one-hour and five-minute writes;
// days without one (written by version 1) have the day's totals apportioned
// to their models by output share and are marked estimated. Pure.
LedgerDayPrice price(const LedgerDay& day);

// The cost of a set of counts at a set of rates, in dollars.
double cost(const TokenTotals& counts, qint64 fiveMinuteWrites, qint64 oneHourWrites,
            const APIPricing::Rates& rates);

} // namespace LedgerPricing
