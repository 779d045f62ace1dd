#include "providers/claude/ClaudeUsageResponse.h"

#include "core/ErrorCode.h"
#include "providers/ProviderPrinters.h"

#include <gtest/gtest.h>

namespace {

QStringList idsOf(const QList<LimitWindow>& windows)
{
    QStringList ids;
    for (const LimitWindow& w : windows)
        ids << w.id;
    return ids;
}

QList<LimitWindow> windowsOf(const QByteArray& json)
{
    return ClaudeUsageResponse::windows(ClaudeUsageResponse::decode(json));
}

const QByteArray kReset = R"("resets_at":"2026-12-15T10:00:00.123+01:00")";

} // namespace

TEST(ClaudeUsageResponseTest, FiveHourWindowAlone)
{
    const auto windows = windowsOf(R"({"five_hour":{"utilization":42.5,"resets_at":"2026-12-15T09:05:03Z"}})");
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].id, "session");
    EXPECT_EQ(windows[0].label, "Current session");
    EXPECT_DOUBLE_EQ(windows[0].usedFraction.value_or(-1), 0.425);
    EXPECT_EQ(windows[0].resetsAt, QDateTime(QDate(2026, 12, 15), QTime(9, 5, 3), Qt::UTC));
    EXPECT_FALSE(windows[0].remaining.has_value());
    EXPECT_EQ(ClaudeUsageResponse::headlineID(windows), "session");
}

TEST(ClaudeUsageResponseTest, WhatCountsAsAUsageAnswer)
{
    EXPECT_FALSE(ClaudeUsageResponse::decode("{}").isUsageAnswer());
    EXPECT_FALSE(ClaudeUsageResponse::decode(R"({"five_hour":null,"other":1})").isUsageAnswer());
    const auto emptyLimits = ClaudeUsageResponse::decode(R"({"limits":[]})");
    EXPECT_TRUE(emptyLimits.isUsageAnswer());
    EXPECT_TRUE(ClaudeUsageResponse::windows(emptyLimits).isEmpty());
    EXPECT_EQ(ClaudeUsageResponse::headlineID({}), std::nullopt);
    // A window without a reset time is no window, but the answer is still a usage answer.
    const auto noReset = ClaudeUsageResponse::decode(R"({"seven_day":{"utilization":10}})");
    EXPECT_TRUE(noReset.isUsageAnswer());
    EXPECT_TRUE(ClaudeUsageResponse::windows(noReset).isEmpty());
}

TEST(ClaudeUsageResponseTest, LimitsTakePrecedenceAndWindowsAreOrdered)
{
    const auto both = windowsOf("{\"limits\":[{\"kind\":\"weekly_all\",\"percent\":10," + kReset
                                + "}],\"seven_day\":{\"utilization\":99," + kReset + "}}");
    ASSERT_EQ(both.size(), 1);
    EXPECT_DOUBLE_EQ(*both[0].usedFraction, 0.1);

    const auto ordered = windowsOf("{\"limits\":[{\"kind\":\"weekly_opus\",\"percent\":1," + kReset
                                   + "},{\"kind\":\"session\",\"percent\":2," + kReset
                                   + "},{\"kind\":\"weekly_extra_usage\",\"percent\":3," + kReset
                                   + "},{\"kind\":\"weekly_all\",\"percent\":4," + kReset + "}]}");
    EXPECT_EQ(idsOf(ordered), (QStringList{"session", "weekly_all", "weekly_extra_usage", "weekly_opus"}));
    EXPECT_EQ(ordered[2].label, "Extra Usage");

    const auto legacy = windowsOf("{\"seven_day_sonnet\":{\"utilization\":1," + kReset
                                  + "},\"seven_day_opus\":{\"utilization\":1," + kReset
                                  + "},\"seven_day_overage_included\":{\"utilization\":1," + kReset + "}}");
    EXPECT_EQ(idsOf(legacy), (QStringList{"weekly_opus", "weekly_scoped", "weekly_sonnet"}));
    EXPECT_EQ(legacy[1].label, "Fable");
    EXPECT_EQ(ClaudeUsageResponse::headlineID(legacy), "weekly_opus");
}

TEST(ClaudeUsageResponseTest, Labels)
{
    const struct {
        const char* kind;
        const char* label;
    } cases[] = {
        {"session", "Current session"}, {"weekly_all", "All models"}, {"weekly_opus", "Opus"},
        {"weekly_sonnet", "Sonnet"},    {"weekly_scoped", "Fable"},   {"weekly_extra_usage", "Extra Usage"},
        {"monthly_API_calls", "Monthly Api Calls"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeUsageResponse::label(c.kind), c.label) << c.kind;
}

TEST(ClaudeUsageResponseTest, UsedFractionBounds)
{
    const struct {
        const char* utilization;
        std::optional<double> fraction;
    } cases[] = {{"150", 1.5}, {"100000", 1000.0}, {"100001", std::nullopt}, {"-1", std::nullopt}, {"0", 0.0}};
    for (const auto& c : cases) {
        const auto windows = windowsOf(QByteArray("{\"five_hour\":{\"utilization\":") + c.utilization + "," + kReset + "}}");
        ASSERT_EQ(windows.size(), 1) << c.utilization;
        EXPECT_EQ(windows[0].usedFraction, c.fraction) << c.utilization;
    }
}

TEST(ClaudeUsageResponseTest, MalformedAnswersFailTheWholeDecoding)
{
    try {
        ClaudeUsageResponse::decode(R"({"five_hour":{"utilization":1,"resets_at":"2026-12-15 10:00:00"}})");
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.detail(), "Unparseable date 2026-12-15 10:00:00");
    }
    const char* bad[] = {
        R"({"limits":[{"kind":"session","percent":"12"}]})",
        R"({"limits":[{"kind":"session","percent":1},{"percent":1}]})",
        R"({"five_hour":{"resets_at":"2026-12-15T10:00:00Z"}})",
        R"({"limits":{}})",
        R"([])",
        "",
        "not json",
    };
    for (const char* body : bad)
        EXPECT_THROW(ClaudeUsageResponse::decode(body), DecodingError) << body;
}

TEST(ClaudeUsageResponseTest, InternetDates)
{
    EXPECT_EQ(ClaudeUsageResponse::parseDate("2026-12-15T10:00:00+01:00"),
              QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(ClaudeUsageResponse::parseDate("2026-12-15T09:00:00.123456Z"),
              QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0, 123), Qt::UTC));
    EXPECT_FALSE(ClaudeUsageResponse::parseDate("2026-12-15T09:00:00"));
    EXPECT_FALSE(ClaudeUsageResponse::parseDate("2026-13-45T09:00:00Z"));
}
