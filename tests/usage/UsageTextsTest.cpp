#include "usage/UsageTexts.h"
#include "usage/UsagePrinters.h"


#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());  // Tuesday 9:00 AM

CaptionCalendar englishCaptions()
{
    return CaptionCalendar{QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)};
}

} // namespace

TEST(UsageTextsTest, ResetCaptions)
{
    const std::vector<std::pair<qint64, QString>> cases{
        {0, "Resetting…"},
        {-30, "Resetting…"},
        {10, "Resets in 1 min"},
        {89, "Resets in 1 min"},
        {59 * 60 + 29, "Resets in 59 min"},
        // Within a day it counts down in hours and minutes, the minutes kept.
        {59 * 60 + 30, "Resets in 1 hr"},
        {2 * 3600 + 58 * 60, "Resets in 2 hr 58 min"},
        {24 * 3600 - 31, "Resets in 23 hr 59 min"},
        {24 * 3600, "Resets Wed 9:00 AM"},
        {6 * 86'400, "Resets Mon 9:00 AM"},
        {7 * 86'400 - 9 * 3600, "Resets Mar 17"},  // seven calendar days on, whatever the hour
        {40 * 86'400, "Resets Apr 19"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(resetCaption(kNow.addSecs(seconds), kNow, englishCaptions()), text) << seconds;
}

TEST(UsageTextsTest, ResetCaptionFollowsTheLocaleAndZone)
{
    const CaptionCalendar german{QTimeZone::utc(), QLocale(QLocale::German, QLocale::Germany)};
    EXPECT_EQ(resetCaption(kNow.addDays(12), kNow, german), QStringLiteral("Resets 22. März"));
    const CaptionCalendar tokyo{QTimeZone(QByteArrayLiteral("Asia/Tokyo")), QLocale(QLocale::English, QLocale::UnitedStates)};
    // 9:00 UTC is 18:00 in Tokyo; a day and three hours on it is Wednesday 9:00 PM there.
    EXPECT_EQ(resetCaption(kNow.addSecs(27 * 3600), kNow, tokyo), QStringLiteral("Resets Wed 9:00 PM"));
}

TEST(UsageTextsTest, RelativeAges)
{
    const std::vector<std::pair<qint64, QString>> cases{
        {44, "just now"},       {-60, "just now"},     {45, "1 min"},
        {59 * 60 + 30, "1 hr"}, {90 * 60, "1 hr 30 min"}, {150 * 60, "2 hr 30 min"},
        {180 * 60, "3 hr"},     {30 * 60, "30 min"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(relativeAgeText(kNow.addSecs(-seconds), kNow), text) << seconds;
}

TEST(UsageTextsTest, PauseNotices)
{
    EXPECT_EQ(pauseNotice(kNow.addSecs(900), kNow, englishCaptions()), "Rate limited — readings resume at 9:15 AM");
    EXPECT_EQ(pauseNotice(kNow.addSecs(15 * 3600 + 60), kNow, englishCaptions()),
              "Rate limited — readings resume at Wed 12:01 AM");
}

TEST(UsageTextsTest, DemoReadings)
{
    const auto demo = demoSnapshots(kNow, englishCaptions());
    ASSERT_EQ(demo.size(), 3);
    EXPECT_EQ(demo[0].id, QStringLiteral("claude"));
    EXPECT_EQ(demo[1].id, QStringLiteral("openai"));
    EXPECT_EQ(demo[2].id, QStringLiteral("third"));
    EXPECT_EQ(demo[2].displayName, QStringLiteral("Perplexity"));
    EXPECT_EQ(demo[0].ringText(), QStringLiteral("73%"));
    EXPECT_EQ(demo[1].ringText(), QStringLiteral("21%"));
    EXPECT_EQ(demo[2].ringText(), QStringLiteral("52%"));
    EXPECT_EQ(demo[0].fidelity, Fidelity::Derived);
    EXPECT_EQ(demo[0].windows[1].resetsAt, QDateTime(QDate(2026, 3, 11), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(demo[0].windows[0].resetsAt, kNow.addSecs(3'060));
    for (const auto& s : demo) {
        EXPECT_EQ(s.status, ProviderStatus::ok());
        EXPECT_FALSE(s.canSignInByClick);
        EXPECT_FALSE(s.headlineID);
    }
}
