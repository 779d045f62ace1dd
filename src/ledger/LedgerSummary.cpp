#include "ledger/LedgerSummary.h"

#include "ledgerscan/APIPricing.h"

#include "ledger/LedgerPricing.h"

#include <QLocale>

#include <algorithm>
#include <map>
#include <set>

namespace {

int digit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : -1;
}

// Everything gathered for one provider while its days are walked.
struct ProviderAccumulator {
    LedgerSummary::Provider row;
    LedgerStringSet conversations;
    std::map<QString, qint64> outputByModel;
    std::map<QString, double> dollarsByModel;
    std::set<QString> unpricedModels;
};

void finishProvider(ProviderAccumulator& acc)
{
    LedgerSummary::Provider& row = acc.row;
    row.conversations = acc.conversations.size();

    QList<std::pair<QString, qint64>> outputs(acc.outputByModel.cbegin(), acc.outputByModel.cend());
    std::stable_sort(outputs.begin(), outputs.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (qsizetype i = 0; i < outputs.size() && i < 3; ++i)
        row.topModels.append(outputs.at(i).first);

    row.modelDollars = QList<std::pair<QString, double>>(acc.dollarsByModel.cbegin(), acc.dollarsByModel.cend());
    std::stable_sort(row.modelDollars.begin(), row.modelDollars.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });

    row.unpricedModels = QStringList(acc.unpricedModels.cbegin(), acc.unpricedModels.cend());
}

int longestRun(const std::set<QDate>& activeDates)
{
    int longest = 0;
    int run = 0;
    QDate previous;
    for (const QDate& date : activeDates) {
        run = (previous.isValid() && previous.daysTo(date) == 1) ? run + 1 : 1;
        longest = std::max(longest, run);
        previous = date;
    }
    return longest;
}

int currentRun(const std::set<QDate>& activeDates, QDate today)
{
    QDate day = activeDates.count(today) ? today : today.addDays(-1);
    int count = 0;
    while (activeDates.count(day)) {
        ++count;
        day = day.addDays(-1);
    }
    return count;
}

} // namespace

LedgerCalendar LedgerCalendar::current()
{
    return LedgerCalendar{QTimeZone::systemTimeZone(), QLocale().firstDayOfWeek()};
}

QDate LedgerCalendar::dayOf(const QDateTime& instant) const
{
    return (timeZone.isValid() ? instant.toTimeZone(timeZone) : instant.toLocalTime()).date();
}

QDate LedgerCalendar::weekStart(QDate day) const
{
    const int back = (day.dayOfWeek() - int(firstDayOfWeek) + 7) % 7;
    return day.addDays(-back);
}

QDate LedgerSummary::parseDayKey(const QString& key)
{
    // Exactly "yyyy-MM-dd" with ASCII digits, and a real calendar date.
    if (key.size() != 10 || key.at(4) != QLatin1Char('-') || key.at(7) != QLatin1Char('-'))
        return {};
    int fields[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int f = 0; f < 3; ++f) {
        for (int i = 0; i < lengths[f]; ++i) {
            const int d = digit(key.at(starts[f] + i));
            if (d < 0)
                return {};
            fields[f] = fields[f] * 10 + d;
        }
    }
    const QDate date(fields[0], fields[1], fields[2]);
    return date.isValid() ? date : QDate();
}

LedgerSummary LedgerSummary::build(const LedgerDays& days, const QDateTime& now,
                                   const LedgerCalendar& calendar)
{
    LedgerSummary summary;
    const QDate today = calendar.dayOf(now);
    const QDate weekStart = calendar.weekStart(today);

    std::set<QDate> activeDates;
    std::map<QDate, QMap<QString, qint64>> outputByDate;
    // QMap walks the providers in ascending id order.
    for (auto providerIt = days.cbegin(); providerIt != days.cend(); ++providerIt) {
        const QString& providerId = providerIt.key();
        const QMap<QString, LedgerDay>* providerDays = &providerIt.value();
        ProviderAccumulator acc;
        acc.row.id = providerId;
        for (auto dayIt = providerDays->cbegin(); dayIt != providerDays->cend(); ++dayIt) {
            const QDate date = parseDayKey(dayIt.key());
            if (!date.isValid())
                continue;
            const LedgerDay& day = dayIt.value();
            // A day after today (a reply dated ahead, a clock set back since) is history, not
            // this week's and not yet an active day.
            const bool ahead = date > today;

            acc.row.totals += day.totals;
            if (day.totals.replies > 0 && !ahead) {
                ++acc.row.activeDays;
                activeDates.insert(date);
                if (!acc.row.firstDay.isValid() || date < acc.row.firstDay)
                    acc.row.firstDay = date;
            }
            acc.conversations.insertAll(day.conversations);
            for (auto m = day.outputByModel.cbegin(); m != day.outputByModel.cend(); ++m)
                acc.outputByModel[m.key()] += m.value();
            outputByDate[date][providerId] += day.totals.output;

            const LedgerDayPrice price = LedgerPricing::price(day);
            auto detail = summary.details.find(date);
            if (detail == summary.details.end())
                detail = summary.details.insert(date, DayDetail(date));
            detail->add(providerId, day, price);

            acc.row.dollars += price.dollars;
            for (const auto& [model, dollars] : price.modelDollars)
                acc.dollarsByModel[model] += dollars;
            for (auto m = day.byModel.cbegin(); m != day.byModel.cend(); ++m) {
                if (!APIPricing::entry(m.key())) {
                    const QString& key = m.key();
                    acc.unpricedModels.insert(key.endsWith(APIPricing::longSuffix) ? key.chopped(APIPricing::longSuffix.size()) : key);
                }
            }
            acc.row.unpricedOutput += price.unpricedOutput;
            if (price.estimated)
                summary.dollarsEstimated = true;
            if (date >= weekStart && !ahead) {
                summary.thisWeek += day.totals;
                summary.thisWeekDollars += price.dollars;
            }
        }
        finishProvider(acc);
        summary.lifetime += acc.row.totals;
        summary.lifetimeDollars += acc.row.dollars;
        summary.unpricedOutput += acc.row.unpricedOutput;
        summary.providers.append(std::move(acc.row));
    }

    std::stable_sort(summary.providers.begin(), summary.providers.end(),
                     [](const Provider& a, const Provider& b) { return a.totals.output > b.totals.output; });

    QList<qint64> dailyOutputs;
    dailyOutputs.reserve(summary.details.size());
    for (const DayDetail& detail : std::as_const(summary.details))
        dailyOutputs.append(detail.totals.output);
    summary.levels = TokenLevels::fromDailyOutputs(std::move(dailyOutputs));

    summary.activeDays = int(activeDates.size());
    if (!activeDates.empty())
        summary.firstDay = *activeDates.begin();
    summary.longestStreak = longestRun(activeDates);
    summary.currentStreak = currentRun(activeDates, today);

    for (int offset = -29; offset <= 0; ++offset) {
        const QDate date = today.addDays(offset);
        if (!date.isValid())
            continue;
        const auto found = outputByDate.find(date);
        summary.lastThirtyDays.append(Day{date, found == outputByDate.end() ? QMap<QString, qint64>() : found->second});
    }
    return summary;
}
