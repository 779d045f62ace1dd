#include "ledger/DayDetail.h"

#include "ledgerscan/APIPricing.h"

#include <algorithm>
#include <map>

namespace {

std::optional<double> dollarsOf(const LedgerDayPrice& price, const QString& model)
{
    const auto found = price.modelDollars.find(model);
    if (found == price.modelDollars.end())
        return std::nullopt;
    return found->second;
}

} // namespace

void DayDetail::add(const QString& providerId, const LedgerDay& day, const LedgerDayPrice& price)
{
    std::map<QString, Model> byName;
    if (!day.byModel.isEmpty()) {
        // A model key and the same key with "@long" become one model.
        for (auto it = day.byModel.cbegin(); it != day.byModel.cend(); ++it) {
            const QString& key = it.key();
            const QString name = key.endsWith(APIPricing::longSuffix) ? key.chopped(APIPricing::longSuffix.size()) : key;
            Model& model = byName[name];
            model.model = name;
            model.tokens += it.value();
            model.dollars = dollarsOf(price, name);
        }
    } else {
        for (auto it = day.outputByModel.cbegin(); it != day.outputByModel.cend(); ++it) {
            Model& model = byName[it.key()];
            model.model = it.key();
            model.tokens = TokenTotals();
            model.tokens.output = it.value();
            model.dollars = dollarsOf(price, it.key());
        }
    }

    Provider provider;
    provider.id = providerId;
    provider.totals = day.totals;
    provider.dollars = price.dollars;
    provider.conversations = day.conversations.size();
    provider.models.reserve(qsizetype(byName.size()));
    for (auto& [name, model] : byName)
        provider.models.append(std::move(model));
    std::stable_sort(provider.models.begin(), provider.models.end(),
                     [](const Model& a, const Model& b) { return a.tokens.output > b.tokens.output; });

    providers.append(std::move(provider));
    std::stable_sort(providers.begin(), providers.end(),
                     [](const Provider& a, const Provider& b) { return a.totals.output > b.totals.output; });

    totals += day.totals;
    dollars += price.dollars;
    conversations += day.conversations.size();
    if (price.estimated)
        estimated = true;
}
