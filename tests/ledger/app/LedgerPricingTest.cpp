#include "ledger/LedgerPricing.h"

#include "ledger/app/LedgerAppFixtures.h"
#include "ledger/app/LedgerSummaryPrinters.h"

#include <gtest/gtest.h>

using namespace ledgertest;

namespace {

constexpr double kCent = 1e-9;

TEST(LedgerPricingTest, PricesEachModelKeyAtItsListPrices)
{
    const LedgerDayPrice price =
        LedgerPricing::price(dayByModel({{QStringLiteral("claude-sonnet-4-5"), totals(1'000'000, 0, 0, 0, 1)}}));
    EXPECT_NEAR(price.dollars, 3.0, kCent);
    EXPECT_NEAR(price.modelDollars.at(QStringLiteral("claude-sonnet-4-5")), 3.0, kCent);
    EXPECT_FALSE(price.estimated);
    EXPECT_EQ(price.unpricedOutput, 0);
}

TEST(LedgerPricingTest, LongContextKeysUseTheLongRatesAndJoinTheirPlainModel)
{
    const QString plain = QStringLiteral("claude-haiku-5-5");
    const QString longKey = plain + QStringLiteral("@long");
    const LedgerDayPrice longOnly = LedgerPricing::price(dayByModel({{longKey, totals(0, 1'000'000)}}));
    EXPECT_NEAR(longOnly.dollars, 2.5, kCent);
    ASSERT_EQ(longOnly.modelDollars.size(), 1u);
    EXPECT_EQ(longOnly.modelDollars.begin()->first, plain);

    const LedgerDayPrice plainOnly = LedgerPricing::price(dayByModel({{plain, totals(0, 1'000'000)}}));
    EXPECT_NEAR(plainOnly.dollars, 0.5, kCent);

    const LedgerDayPrice both =
        LedgerPricing::price(dayByModel({{plain, totals(0, 1'000'000)}, {longKey, totals(0, 1'000'000)}}));
    ASSERT_EQ(both.modelDollars.size(), 1u);
    EXPECT_NEAR(both.modelDollars.at(plain), 3.0, kCent);
}

TEST(LedgerPricingTest, SplitsCacheWritesIntoOneHourAndFiveMinuteWrites)
{
    const QString sonnet = QStringLiteral("claude-sonnet-4-5");  // 3.75 five-minute, 6 one-hour
    // 600 five-minute writes and 400 one-hour writes.
    EXPECT_NEAR(LedgerPricing::price(dayByModel({{sonnet, totals(0, 0, 1000, 0, 1, 400)}})).dollars,
                (600 * 3.75 + 400 * 6.0) / 1e6, kCent);
    // A one-hour count above the writes prices every write at the one-hour rate.
    EXPECT_NEAR(LedgerPricing::price(dayByModel({{sonnet, totals(0, 0, 1000, 0, 1, 5000)}})).dollars,
                1000 * 6.0 / 1e6, kCent);
}

TEST(LedgerPricingTest, AClaudeAndACodexDayMixingCacheLifetimesAndLongContext)
{
    // Claude Opus 4.5: input 5, five-minute 6.25, one-hour 10, cache read 0.5, output 25.
    const LedgerDayPrice claude = LedgerPricing::price(dayByModel(
        {{QStringLiteral("claude-opus-4-5"), totals(100'000, 50'000, 2'000'000, 1'000'000, 40, 500'000)}}));
    // 0.5 + 1,500,000 × 6.25 / 1e6 + 500,000 × 10 / 1e6 + 0.5 + 1.25
    EXPECT_NEAR(claude.dollars, 0.5 + 9.375 + 5.0 + 0.5 + 1.25, kCent);

    // GPT-5.5: plain input 5 / output 30; above 272k tokens input 10, cache read 1, output 45.
    const LedgerDayPrice codex = LedgerPricing::price(dayByModel({
        {QStringLiteral("gpt-5.5"), totals(100'000, 10'000, 0, 0, 3)},
        {QStringLiteral("gpt-5.5@long"), totals(300'000, 20'000, 0, 1'000'000, 2)},
    }));
    ASSERT_EQ(codex.modelDollars.size(), 1u);
    EXPECT_NEAR(codex.modelDollars.at(QStringLiteral("gpt-5.5")), (0.5 + 0.3) + (3.0 + 1.0 + 0.9), kCent);
    EXPECT_NEAR(codex.dollars, 5.7, kCent);
}

TEST(LedgerPricingTest, UnknownModelsCountAsUnpricedOutput)
{
    const LedgerDayPrice onlyUnknown =
        LedgerPricing::price(dayByModel({{QStringLiteral("unknown"), totals(500, 70)}}));
    EXPECT_EQ(onlyUnknown.unpricedOutput, 70);
    EXPECT_EQ(onlyUnknown.dollars, 0.0);
    EXPECT_TRUE(onlyUnknown.modelDollars.empty());
    EXPECT_FALSE(onlyUnknown.estimated);

    const LedgerDayPrice mixed = LedgerPricing::price(dayByModel({
        {QStringLiteral("o3-mini@long"), totals(0, 30)},
        {QStringLiteral("claude-sonnet-4-5"), totals(1'000'000, 0)},
    }));
    EXPECT_EQ(mixed.unpricedOutput, 30);
    EXPECT_NEAR(mixed.dollars, 3.0, kCent);
}

TEST(LedgerPricingTest, VersionOneDaysAreApportionedByOutputShareAndEstimated)
{
    // Shares 0.75 and 0.25 of input 1,000, cache writes 400 and output 400.
    const LedgerDayPrice price = LedgerPricing::price(versionOneDay(
        totals(1000, 400, 400, 0, 4, 0),
        {{QStringLiteral("claude-opus-4-1"), 300}, {QStringLiteral("gpt-5.5"), 100}}));
    EXPECT_TRUE(price.estimated);
    // Opus 4.1: 750 × 15 + 300 writes all at the one-hour 30 + 300 × 75.
    EXPECT_NEAR(price.modelDollars.at(QStringLiteral("claude-opus-4-1")), (11'250 + 9'000 + 22'500) / 1e6, kCent);
    // GPT-5.5: 250 × 5 + 100 writes at the five-minute 6.25 + 100 × 30.
    EXPECT_NEAR(price.modelDollars.at(QStringLiteral("gpt-5.5")), (1'250 + 625 + 3'000) / 1e6, kCent);
    EXPECT_NEAR(price.dollars, (42'750 + 4'875) / 1e6, kCent);
}

TEST(LedgerPricingTest, VersionOneRoundingAndEmptyDays)
{
    // Input 3 split in halves gives 2 to each model (1.5 rounds away from zero).
    const LedgerDayPrice halves = LedgerPricing::price(versionOneDay(
        totals(3, 2), {{QStringLiteral("claude-sonnet-4-5"), 1}, {QStringLiteral("gpt-5.5"), 1}}));
    EXPECT_NEAR(halves.modelDollars.at(QStringLiteral("claude-sonnet-4-5")), (2 * 3 + 1 * 15) / 1e6, kCent);
    EXPECT_NEAR(halves.modelDollars.at(QStringLiteral("gpt-5.5")), (2 * 5 + 1 * 30) / 1e6, kCent);

    // An unknown model adds its own output count, not its apportioned one.
    const LedgerDayPrice unknown = LedgerPricing::price(versionOneDay(
        totals(0, 999), {{QStringLiteral("unknown"), 10}, {QStringLiteral("gpt-5.5"), 30}}));
    EXPECT_EQ(unknown.unpricedOutput, 10);
    EXPECT_TRUE(unknown.estimated);

    for (const LedgerDay& empty : {versionOneDay(totals(500, 0), {}),
                                   versionOneDay(totals(500, 0), {{QStringLiteral("gpt-5.5"), 0}})}) {
        const LedgerDayPrice price = LedgerPricing::price(empty);
        EXPECT_EQ(price, LedgerDayPrice());
    }
}

} // namespace
