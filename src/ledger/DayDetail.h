#pragma once

// One day's priced usage, per provider and per model: what the day popover
// shows when the user picks a day in a heat-map calendar.

#include "ledgerscan/LedgerData.h"
#include "ledger/LedgerPricing.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class DayDetail {
public:
    struct Model {
        QString model;  // the model id without "@long"
        TokenTotals tokens;  // both context tiers together
        std::optional<double> dollars;  // none when the model has no price
        bool operator==(const Model& other) const = default;
    };

    struct Provider {
        QString id;
        TokenTotals totals;
        double dollars = 0;
        qint64 conversations = 0;
        QList<Model> models;  // most output first
        bool operator==(const Provider& other) const = default;
    };

    DayDetail() = default;
    explicit DayDetail(QDate day) : date(day) {}

    QDate date;
    TokenTotals totals;
    double dollars = 0;  // priced models only
    qint64 conversations = 0;
    QList<Provider> providers;  // most output first; ties keep the order of addition
    bool estimated = false;  // some dollars were apportioned by output share

    // Adds one provider's day, priced by LedgerPricing::price, to this detail.
    // Providers are added in ascending id order by the summary.
    void add(const QString& providerId, const LedgerDay& day, const LedgerDayPrice& price);

    bool operator==(const DayDetail& other) const = default;
};
