#include "ledger/LedgerSummary.h"
#include "tray/MenuBarTexts.h"
#include "usage/UsageTexts.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const CaptionCalendar utcEnglish{QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)};

TEST(MenuBarTextsTest, UsedPercent)
{
    struct Case {
        std::optional<double> fraction;
        const char* expected;
    };
    const Case cases[] = {
        {0.456, "46% used"}, {0.125, "13% used"}, {0.005, "1% used"}, {0, "0% used"}, {1.3, "130% used"},
        {std::nullopt, "No reading"}, {std::numeric_limits<double>::quiet_NaN(), "No reading"},
    };
    for (const Case& c : cases) {
        LimitWindow window{QStringLiteral("session"), QStringLiteral("Session"), c.fraction, {}, {}, {}};
        EXPECT_EQ(usedPercentText(window), QString::fromUtf8(c.expected));
    }
    LimitWindow counted{QStringLiteral("credits"), QStringLiteral("Credits"), std::nullopt, 12, {}, {}};
    EXPECT_EQ(usedPercentText(counted), QStringLiteral("12 left"));
}

TEST(MenuBarTextsTest, ResetCountdown)
{
    // Wednesday 16 December 2026, noon UTC.
    const QDateTime now(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc());
    struct Case {
        qint64 seconds;
        const char* expected;
    };
    // The caption's horizons, in short: minutes within the hour, hours and minutes within the
    // day (the minutes kept), the weekday within six calendar days, then month and day.
    const Case cases[] = {
        {-30, "now"},          {0, "now"},              {20, "in 1m"},         {59, "in 1m"},
        {3569, "in 59m"},      {3599, "in 1h"},         {3600, "in 1h"},       {2 * 3600 + 58 * 60, "in 2h 58m"},
        {3600 + 58 * 60 + 10, "in 1h 58m"},             {86369, "in 23h 59m"}, {86399, "Thu"},
        {86400, "Thu"},        {518400, "Tue"},         {7 * 86400, "Dec 23"}, {40 * 86400, "Jan 25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(resetCountdownText(now.addSecs(c.seconds), now, utcEnglish), QString::fromUtf8(c.expected));
        // The bar's help text counts the same way: the same horizon, the same form.
        const QString caption = resetCaption(now.addSecs(c.seconds), now, utcEnglish);
        const QString countdown = resetCountdownText(now.addSecs(c.seconds), now, utcEnglish);
        EXPECT_EQ(caption.contains(QStringLiteral(" in ")), countdown.startsWith(QStringLiteral("in "))) << caption.toStdString();
    }
}

TEST(MenuBarTextsTest, WorkingSummaryAndLedgerLines)
{
    EXPECT_EQ(workingSummaryText(0), QStringLiteral("All agents idle"));
    EXPECT_EQ(workingSummaryText(1), QStringLiteral("1 agent working"));
    EXPECT_EQ(workingSummaryText(3), QStringLiteral("3 agents working"));

    LedgerSummary summary;
    summary.lifetime.output = 1'200'000;
    summary.thisWeek.output = 80'000;
    summary.activeDays = 1;
    summary.currentStreak = 1;
    EXPECT_EQ(ledgerLines(summary), (QStringList{QString::fromUtf8("Lifetime: 1.2M tokens out \xC2\xB7 1 day"),
                                                 QString::fromUtf8("This week: 80.0K out \xC2\xB7 1-day streak")}));
    summary.activeDays = 12;
    summary.currentStreak = 3;
    EXPECT_EQ(ledgerLines(summary).join(QLatin1Char('|')),
              QString::fromUtf8("Lifetime: 1.2M tokens out \xC2\xB7 12 days|This week: 80.0K out \xC2\xB7 3-day streak"));
    summary.currentStreak = 0;
    EXPECT_TRUE(ledgerLines(summary).at(1).endsWith(QStringLiteral("0-day streak")));
}

} // namespace
