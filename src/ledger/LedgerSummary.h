#pragma once

// The read-only view of the usage ledger that every ledger view draws:
// lifetime and weekly totals, dollars at API list prices, active days,
// streaks, the last thirty days, per-provider rows, per-day details and the
// calendar's heat levels. A plain value: build it on any thread, copy it freely.

#include "ledger/DayDetail.h"
#include "ledgerscan/LedgerData.h"
#include "ledger/TokenLevels.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QTimeZone>

#include <utility>

// A ledger's days: provider id -> "yyyy-MM-dd" -> day.
using LedgerDays = QMap<QString, QMap<QString, LedgerDay>>;

// The parts of the user's calendar the summary follows: the time zone that
// decides which day "today" is, and the weekday a week starts on.
struct LedgerCalendar {
    QTimeZone timeZone;
    Qt::DayOfWeek firstDayOfWeek = Qt::Monday;

    // The system time zone and the first weekday of the user's locale.
    static LedgerCalendar current();

    // The local calendar day of an instant.
    QDate dayOf(const QDateTime& instant) const;
    // The first day of the week that holds `day`.
    QDate weekStart(QDate day) const;
};

class LedgerSummary {
public:
    struct Provider {
        QString id;
        TokenTotals totals;
        int activeDays = 0;
        QDate firstDay;  // invalid when the provider has no day with a reply
        qint64 conversations = 0;
        QStringList topModels;  // at most three, most output first
        double dollars = 0;
        qint64 unpricedOutput = 0;
        QList<std::pair<QString, double>> modelDollars;  // most dollars first
        QStringList unpricedModels;  // ascending
        bool operator==(const Provider& other) const = default;
    };

    struct Day {
        QDate date;
        QMap<QString, qint64> outputByProvider;
        bool operator==(const Day& other) const = default;
    };

    QList<Provider> providers;  // most lifetime output first; ties by ascending id
    TokenTotals lifetime;        // every day, those after today (dated ahead) included
    int activeDays = 0;          // days up to today with a reply
    int currentStreak = 0;
    int longestStreak = 0;
    QDate firstDay;  // invalid without any active day
    QList<Day> lastThirtyDays;  // oldest first, ending today
    TokenTotals thisWeek;        // from the week's first day through today
    double lifetimeDollars = 0;
    double thisWeekDollars = 0;
    qint64 unpricedOutput = 0;
    bool dollarsEstimated = false;
    QMap<QDate, DayDetail> details;
    TokenLevels levels;

    // The summary of a ledger's days as of `now`. Day keys that are not
    // "yyyy-MM-dd" dates are skipped with everything in them.
    static LedgerSummary build(const LedgerDays& days, const QDateTime& now,
                               const LedgerCalendar& calendar);

    // The calendar day a ledger day key names, or an invalid date.
    static QDate parseDayKey(const QString& key);

    bool operator==(const LedgerSummary& other) const = default;
};

Q_DECLARE_METATYPE(LedgerSummary)
