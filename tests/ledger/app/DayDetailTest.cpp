#include "ledger/DayDetail.h"

#include "ledger/app/LedgerAppFixtures.h"
#include "ledger/app/LedgerSummaryPrinters.h"

#include <gtest/gtest.h>

using namespace ledgertest;

namespace {

const QDate kDay(2026, 3, 10);

DayDetail::Provider addAndTakeOnly(const QString& id, const LedgerDay& day)
{
    DayDetail detail(kDay);
    detail.add(id, day, LedgerPricing::price(day));
    EXPECT_EQ(detail.providers.size(), 1);
    return detail.providers.value(0);
}

TEST(DayDetailTest, LongContextKeyMergesIntoItsPlainModel)
{
    const LedgerDay day = dayByModel({
        {QStringLiteral("gpt-5.5"), totals(100, 10)},
        {QStringLiteral("gpt-5.5@long"), totals(300'000, 5)},
        {QStringLiteral("claude-opus-4-5@long"), totals(0, 1)},  // no plain key that day
    });
    const LedgerDayPrice price = LedgerPricing::price(day);
    const DayDetail::Provider provider = addAndTakeOnly(QStringLiteral("codex"), day);

    ASSERT_EQ(provider.models.size(), 2);
    const DayDetail::Model& gpt = provider.models.at(0);
    EXPECT_EQ(gpt.model, QStringLiteral("gpt-5.5"));
    EXPECT_EQ(gpt.tokens, totals(300'100, 15, 0, 0, 2));
    ASSERT_TRUE(gpt.dollars.has_value());
    EXPECT_DOUBLE_EQ(*gpt.dollars, price.modelDollars.at(QStringLiteral("gpt-5.5")));
    EXPECT_EQ(provider.models.at(1).model, QStringLiteral("claude-opus-4-5"));
    EXPECT_DOUBLE_EQ(provider.dollars, price.dollars);
}

TEST(DayDetailTest, UnpricedModelsKeepTheirTokensWithoutDollars)
{
    const DayDetail::Provider provider = addAndTakeOnly(
        QStringLiteral("codex"),
        dayByModel({{QStringLiteral("gpt-5.5"), totals(0, 100)}, {QStringLiteral("unknown"), totals(0, 500)}}));
    ASSERT_EQ(provider.models.size(), 2);
    EXPECT_EQ(provider.models.at(0).model, QStringLiteral("unknown"));  // most output first
    EXPECT_FALSE(provider.models.at(0).dollars.has_value());
    EXPECT_NEAR(provider.dollars, 100 * 30 / 1e6, 1e-12);
    EXPECT_EQ(provider.totals.output, 600);
}

TEST(DayDetailTest, VersionOneDayShowsOutputOnlyAndStaysEstimated)
{
    DayDetail detail(kDay);
    const LedgerDay old = versionOneDay(totals(1000, 400, 0, 0, 4),
                                        {{QStringLiteral("claude-opus-4-1"), 300}, {QStringLiteral("mystery"), 100}});
    detail.add(QStringLiteral("claude"), old, LedgerPricing::price(old));
    const LedgerDay current = dayByModel({{QStringLiteral("gpt-5.5"), totals(10, 10'000)}});
    detail.add(QStringLiteral("codex"), current, LedgerPricing::price(current));

    EXPECT_TRUE(detail.estimated);
    const DayDetail::Provider& claude = detail.providers.at(1);
    ASSERT_EQ(claude.id, QStringLiteral("claude"));
    ASSERT_EQ(claude.models.size(), 2);
    EXPECT_EQ(claude.models.at(0).tokens, totals(0, 300, 0, 0, 0));
    EXPECT_TRUE(claude.models.at(0).dollars.has_value());
    EXPECT_FALSE(claude.models.at(1).dollars.has_value());
    EXPECT_EQ(detail.totals.output, 10'400);
    EXPECT_EQ(detail.totals.replies, 5);
}

TEST(DayDetailTest, ProvidersByOutputThenInAdditionOrder)
{
    const LedgerDay small = dayByModel({{QStringLiteral("gpt-5.5"), totals(0, 10)}}, {QStringLiteral("codex:a")});
    const LedgerDay large = dayByModel({{QStringLiteral("gpt-5.5"), totals(0, 20)}},
                                       {QStringLiteral("codex:b"), QStringLiteral("codex:c")});
    for (bool smallFirst : {true, false}) {
        DayDetail detail(kDay);
        detail.add(smallFirst ? QStringLiteral("claude") : QStringLiteral("codex"), smallFirst ? small : large,
                   LedgerPricing::price(smallFirst ? small : large));
        detail.add(smallFirst ? QStringLiteral("codex") : QStringLiteral("claude"), smallFirst ? large : small,
                   LedgerPricing::price(smallFirst ? large : small));
        EXPECT_EQ(detail.providers.at(0).totals.output, 20);
        EXPECT_EQ(detail.conversations, 3);
        EXPECT_NEAR(detail.dollars, 30 * 30 / 1e6, 1e-12);
    }

    DayDetail tie(kDay);
    tie.add(QStringLiteral("claude"), small, LedgerPricing::price(small));
    tie.add(QStringLiteral("codex"), small, LedgerPricing::price(small));
    EXPECT_EQ(tie.providers.at(0).id, QStringLiteral("claude"));
    EXPECT_EQ(tie.providers.at(1).id, QStringLiteral("codex"));
}

} // namespace
