#pragma once

#include <QList>
#include <QString>

#include <optional>

// The built-in API list prices per model, the lookup of a model id's prices by the longest
// matching id prefix, the dollar format and the short model label. Pure; safe from any thread.
class APIPricing {
public:
    APIPricing() = delete;

    // US dollars per 1,000,000 tokens.
    struct Rates {
        double input = 0;        // fresh (uncached) input
        double cacheWrite5m = 0; // prompt-cache writes, five-minute lifetime
        double cacheWrite1h = 0; // prompt-cache writes, one-hour lifetime
        double cacheRead = 0;
        double output = 0;
        friend bool operator==(const Rates&, const Rates&) = default;
    };

    // One model family: a lower-case id prefix and its prices; longAbove and longRates come
    // together: a reply whose prompt is larger than longAbove tokens is priced with longRates.
    struct Entry {
        QString id;
        Rates rates;
        std::optional<qint64> longAbove;
        std::optional<Rates> longRates;
    };

    // The table in lookup order: longest id first, equal lengths in table order.
    static const QList<Entry>& entries();

    // Appended to a model id in the ledger for replies priced at the long-context rates.
    static const QString longSuffix;

    // The entry of a model id as the ledger stores it (an "@long" suffix is ignored);
    // nullptr when the model is not in the table.
    static const Entry* entry(const QString& model);

    // "$12.30", "$1,234": US dollars in the current locale; two fraction digits below 100, none from 100.
    static QString formatDollars(double amount);

    // "Opus 4.1", "GPT-5.3 Codex": a short readable name for a model id.
    static QString modelLabel(const QString& model);
};
