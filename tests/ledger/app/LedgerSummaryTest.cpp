#include "ledger/LedgerSummary.h"

#include "ledger/app/LedgerAppFixtures.h"
#include "ledger/app/LedgerSummaryPrinters.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace ledgertest;

namespace {

const QTimeZone kBerlin("Europe/Berlin");

LedgerCalendar berlin(Qt::DayOfWeek firstDay = Qt::Monday)
{
    return LedgerCalendar{kBerlin, firstDay};
}

// Noon in Berlin on a day.
QDateTime noon(QDate day)
{
    return QDateTime(day, QTime(12, 0), kBerlin);
}

LedgerDay replyDay(qint64 output, const QString& model = QStringLiteral("gpt-5.5"))
{
    return dayByModel({{model, totals(0, output)}});
}

LedgerDays activeOn(std::initializer_list<QDate> dates, const QString& provider = QStringLiteral("codex"))
{
    LedgerDays days;
    for (const QDate& date : dates)
        days[provider].insert(date.toString(Qt::ISODate), replyDay(100));
    return days;
}

TEST(LedgerSummaryTest, EmptyLedger)
{
    const QDate today(2026, 3, 29);
    const LedgerSummary summary = LedgerSummary::build({}, noon(today), berlin());
    EXPECT_TRUE(summary.providers.isEmpty());
    EXPECT_EQ(summary.activeDays, 0);
    EXPECT_EQ(summary.currentStreak, 0);
    EXPECT_EQ(summary.longestStreak, 0);
    EXPECT_FALSE(summary.firstDay.isValid());
    EXPECT_EQ(summary.levels, TokenLevels());
    ASSERT_EQ(summary.lastThirtyDays.size(), 30);
    EXPECT_EQ(summary.lastThirtyDays.first().date, today.addDays(-29));
    EXPECT_EQ(summary.lastThirtyDays.last().date, today);
    EXPECT_TRUE(summary.lastThirtyDays.last().outputByProvider.isEmpty());
}

TEST(LedgerSummaryTest, DayKeysThatAreNotDatesAreSkipped)
{
    for (const char* key : {"2026-02-30", "2026-3-05", "20260305", "2026-03-05 ", "２０２６-03-05", ""})
        EXPECT_FALSE(LedgerSummary::parseDayKey(QString::fromUtf8(key)).isValid()) << key;
    EXPECT_EQ(LedgerSummary::parseDayKey(QStringLiteral("2024-02-29")), QDate(2024, 2, 29));

    LedgerDays days;
    days[QStringLiteral("codex")].insert(QStringLiteral("2026-02-30"), replyDay(1000));
    const LedgerSummary summary = LedgerSummary::build(days, noon(QDate(2026, 3, 1)), berlin());
    ASSERT_EQ(summary.providers.size(), 1);
    EXPECT_EQ(summary.providers.first().totals, TokenTotals());
    EXPECT_EQ(summary.lifetime, TokenTotals());
    EXPECT_TRUE(summary.details.isEmpty());
}

TEST(LedgerSummaryTest, CurrentStreakEndsTodayOrYesterday)
{
    const QDate today(2026, 3, 12);
    const auto streak = [&](std::initializer_list<QDate> dates) {
        return LedgerSummary::build(activeOn(dates), noon(today), berlin()).currentStreak;
    };
    EXPECT_EQ(streak({today, today.addDays(-1), today.addDays(-2), today.addDays(-4)}), 3);
    EXPECT_EQ(streak({today.addDays(-1), today.addDays(-2)}), 2);
    EXPECT_EQ(streak({today.addDays(-2), today.addDays(-3)}), 0);
}

TEST(LedgerSummaryTest, StreaksRunAcrossADaylightSavingChange)
{
    // Berlin moves its clocks forward on 29 March 2026.
    LedgerDays days = activeOn({QDate(2026, 3, 1), QDate(2026, 3, 2), QDate(2026, 3, 3), QDate(2026, 3, 4),
                                QDate(2026, 3, 5), QDate(2026, 3, 8), QDate(2026, 3, 9)});
    const LedgerSummary march = LedgerSummary::build(days, noon(QDate(2026, 3, 20)), berlin());
    EXPECT_EQ(march.longestStreak, 5);
    EXPECT_EQ(march.activeDays, 7);
    EXPECT_EQ(march.firstDay, QDate(2026, 3, 1));

    for (int d = 0; d < 8; ++d)
        days[QStringLiteral("codex")].insert(QDate(2026, 3, 26).addDays(d).toString(Qt::ISODate), replyDay(100));
    // 00:30 on 3 April in Berlin is still 2 April in UTC: today follows the pinned zone.
    const QDateTime justAfterMidnight(QDate(2026, 4, 3), QTime(0, 30), kBerlin);
    const LedgerSummary april = LedgerSummary::build(days, justAfterMidnight, berlin());
    EXPECT_EQ(april.longestStreak, 8);  // 26 March to 2 April
    EXPECT_EQ(april.currentStreak, 8);  // nothing yet today, the run ends yesterday
    EXPECT_EQ(april.lastThirtyDays.last().date, QDate(2026, 4, 3));
}

TEST(LedgerSummaryTest, ThisWeekStartsOnTheUsersFirstWeekday)
{
    const QDate sunday(2026, 3, 29);
    LedgerDays days;
    days[QStringLiteral("codex")].insert(QStringLiteral("2026-03-22"), replyDay(1));      // Sunday a week ago
    days[QStringLiteral("codex")].insert(QStringLiteral("2026-03-23"), replyDay(20));     // Monday
    days[QStringLiteral("codex")].insert(QStringLiteral("2026-03-29"), replyDay(300));    // today

    const Qt::DayOfWeek mondayFirst = QLocale(QLocale::German, QLocale::Germany).firstDayOfWeek();
    const Qt::DayOfWeek sundayFirst = QLocale(QLocale::English, QLocale::UnitedStates).firstDayOfWeek();
    ASSERT_EQ(mondayFirst, Qt::Monday);
    ASSERT_EQ(sundayFirst, Qt::Sunday);

    const LedgerSummary monday = LedgerSummary::build(days, noon(sunday), berlin(mondayFirst));
    EXPECT_EQ(monday.thisWeek.output, 320);
    EXPECT_NEAR(monday.thisWeekDollars, 320 * 30 / 1e6, 1e-12);
    const LedgerSummary sundayWeek = LedgerSummary::build(days, noon(sunday), berlin(sundayFirst));
    EXPECT_EQ(sundayWeek.thisWeek.output, 300);
    EXPECT_EQ(sundayWeek.lifetime.output, 321);
}

TEST(LedgerSummaryTest, ProvidersAndActiveDays)
{
    LedgerDays days;
    const QString day = QStringLiteral("2026-03-10");
    days[QStringLiteral("codex")].insert(day, dayByModel({{QStringLiteral("gpt-5.5"), totals(0, 500)}},
                                                         {QStringLiteral("codex:1")}));
    days[QStringLiteral("claude")].insert(day, dayByModel({{QStringLiteral("claude-opus-4-5"), totals(0, 500)}},
                                                          {QStringLiteral("claude:1"), QStringLiteral("claude:2")}));
    // A day with tokens but no reply counts everywhere except in the active days and streaks.
    days[QStringLiteral("claude")].insert(QStringLiteral("2026-03-11"),
                                          dayByModel({{QStringLiteral("claude-opus-4-5"), totals(700, 0, 0, 0, 0)}},
                                                     {QStringLiteral("claude:2")}));

    const LedgerSummary summary = LedgerSummary::build(days, noon(QDate(2026, 3, 11)), berlin());
    ASSERT_EQ(summary.providers.size(), 2);
    EXPECT_EQ(summary.providers.at(0).id, QStringLiteral("claude"));  // equal output: ascending id
    EXPECT_EQ(summary.providers.at(1).id, QStringLiteral("codex"));
    EXPECT_EQ(summary.activeDays, 1);
    EXPECT_EQ(summary.providers.at(0).activeDays, 1);
    EXPECT_EQ(summary.providers.at(1).activeDays, 1);
    EXPECT_EQ(summary.providers.at(0).conversations, 2);
    EXPECT_EQ(summary.currentStreak, 1);  // the 11th has no reply: the run ends yesterday
    EXPECT_EQ(summary.lifetime.input, 700);
    EXPECT_EQ(summary.details.size(), 2);
    EXPECT_EQ(summary.details.value(QDate(2026, 3, 10)).providers.size(), 2);
    EXPECT_NEAR(summary.lifetimeDollars, 500 * 30 / 1e6 + 500 * 25 / 1e6 + 700 * 5 / 1e6, 1e-12);
    EXPECT_EQ(summary.lastThirtyDays.at(28).outputByProvider,
              (QMap<QString, qint64>{{QStringLiteral("claude"), 500}, {QStringLiteral("codex"), 500}}));
}

TEST(LedgerSummaryTest, TopModelsUnpricedModelsAndModelDollars)
{
    LedgerDays days;
    days[QStringLiteral("codex")].insert(QStringLiteral("2026-03-10"), dayByModel({
        {QStringLiteral("gpt-5.5"), totals(0, 100)},
        {QStringLiteral("unknown"), totals(0, 50)},
        {QStringLiteral("o3@long"), totals(0, 10)},
    }));
    days[QStringLiteral("codex")].insert(QStringLiteral("2026-03-11"), dayByModel({
        {QStringLiteral("gpt-5.3-codex"), totals(1'000'000, 1)},
    }));
    days[QStringLiteral("claude")].insert(QStringLiteral("2026-03-11"), versionOneDay(
        totals(0, 1000), {{QStringLiteral("claude-sonnet-4-5"), 1000}}));

    const LedgerSummary summary = LedgerSummary::build(days, noon(QDate(2026, 3, 11)), berlin());
    ASSERT_EQ(summary.providers.size(), 2);
    EXPECT_EQ(summary.providers.at(0).id, QStringLiteral("claude"));  // more output first
    const LedgerSummary::Provider& codex = summary.providers.at(1);
    EXPECT_EQ(codex.topModels, (QStringList{QStringLiteral("gpt-5.5"), QStringLiteral("unknown"), QStringLiteral("o3")}));
    EXPECT_EQ(codex.unpricedModels, (QStringList{QStringLiteral("o3"), QStringLiteral("unknown")}));
    EXPECT_EQ(codex.unpricedOutput, 60);
    ASSERT_EQ(codex.modelDollars.size(), 2);
    EXPECT_EQ(codex.modelDollars.at(0).first, QStringLiteral("gpt-5.3-codex"));
    EXPECT_EQ(summary.unpricedOutput, 60);
    EXPECT_TRUE(summary.dollarsEstimated);
    EXPECT_TRUE(summary.details.value(QDate(2026, 3, 11)).estimated);
    EXPECT_FALSE(summary.details.value(QDate(2026, 3, 10)).estimated);
}

TEST(LedgerSummaryTest, LevelsFollowTheDailyOutputsOfAllProviders)
{
    LedgerDays days;
    const QDate start(2026, 1, 1);
    for (int d = 0; d < 14; ++d) {
        const QString key = start.addDays(d).toString(Qt::ISODate);
        days[QStringLiteral("claude")].insert(key, replyDay(500'000, QStringLiteral("claude-opus-4-5")));
        days[QStringLiteral("codex")].insert(key, replyDay(500'000));
    }
    const LedgerSummary summary = LedgerSummary::build(days, noon(QDate(2026, 2, 1)), berlin());
    EXPECT_EQ(summary.levels.thresholds(), (QList<qint64>{1'000'000, 1'000'001, 1'000'002, 1'000'003, 1'000'004}));
}

} // namespace

TEST(LedgerSummaryTest, DaysAfterTodayAreNeitherThisWeekNorActiveDays)
{
    // A reply dated Friday, read while the clock was set back to Wednesday, then Tuesday, then
    // right again: it counts in the lifetime always, in the week and the active days once its
    // day has come.
    LedgerDays days;
    days[QStringLiteral("codex")].insert(QStringLiteral("2026-03-23"), replyDay(100));  // Monday
    days[QStringLiteral("codex")].insert(QStringLiteral("2026-03-27"), replyDay(1000)); // Friday
    const struct {
        QDate today;
        qint64 week;
        int activeDays;
        int streak;
    } rounds[] = {{QDate(2026, 3, 25), 100, 1, 0}, {QDate(2026, 3, 24), 100, 1, 1}, {QDate(2026, 3, 27), 1100, 2, 1}};
    for (const auto& round : rounds) {
        const LedgerSummary summary = LedgerSummary::build(days, noon(round.today), berlin());
        EXPECT_EQ(summary.thisWeek.output, round.week) << qPrintable(round.today.toString());
        EXPECT_NEAR(summary.thisWeekDollars, round.week * 30 / 1e6, 1e-12);
        EXPECT_EQ(summary.activeDays, round.activeDays);
        EXPECT_EQ(summary.providers.value(0).activeDays, round.activeDays);
        EXPECT_EQ(summary.currentStreak, round.streak);
        EXPECT_EQ(summary.lifetime.output, 1100);
    }
}
