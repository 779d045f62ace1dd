#include "ledger/TokenLevels.h"
#include "ledger/app/LedgerSummaryPrinters.h"

#include <gtest/gtest.h>

namespace {

QList<qint64> repeated(qint64 value, int count)
{
    return QList<qint64>(count, value);
}

QList<qint64> thousands(int count)
{
    QList<qint64> outputs;
    for (int k = count; k >= 1; --k)  // any order
        outputs.append(k * 1000);
    return outputs;
}

struct ThresholdCase {
    const char* name;
    QList<qint64> outputs;
    QList<qint64> thresholds;
};

void PrintTo(const ThresholdCase& c, std::ostream* os)
{
    *os << c.name;
}

class TokenLevelsThresholdsTest : public testing::TestWithParam<ThresholdCase> {};

TEST_P(TokenLevelsThresholdsTest, FromDailyOutputs)
{
    EXPECT_EQ(TokenLevels::fromDailyOutputs(GetParam().outputs).thresholds(), GetParam().thresholds);
}

const QList<qint64> kFixed = {150'000, 600'000, 1'100'000, 1'800'000, 3'500'000};

QList<qint64> thirteenActiveAndIdleDays()
{
    QList<qint64> outputs = repeated(90'000'000, 13);
    outputs.append(repeated(0, 10));
    return outputs;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TokenLevelsThresholdsTest,
    testing::Values(
        ThresholdCase{"NoDays", {}, kFixed},
        ThresholdCase{"ThirteenHugeDays", repeated(90'000'000, 13), kFixed},
        ThresholdCase{"IdleDaysAreNotActive", thirteenActiveAndIdleDays(), kFixed},
        // n = 14: positions 2, 5, 7, 10, 12.
        ThresholdCase{"FourteenDays", thousands(14), {3000, 6000, 8000, 11000, 13000}},
        // n = 15: positions 2, 5, 8, 11, 13 (14 × 0.75 = 10.5 rounds up).
        ThresholdCase{"FifteenDays", thousands(15), {3000, 6000, 9000, 12000, 14000}},
        ThresholdCase{"AllEqual", repeated(500'000, 20), {500'000, 500'001, 500'002, 500'003, 500'004}},
        ThresholdCase{"AllOnes", repeated(1, 14), {1, 2, 3, 4, 5}},
        ThresholdCase{"RoundedThenIncreasing", repeated(149'999, 14), {150'000, 150'001, 150'002, 150'003, 150'004}}),
    [](const testing::TestParamInfo<ThresholdCase>& info) { return std::string(info.param.name); });

TEST(TokenLevelsTest, RoundsToTwoSignificantDigits)
{
    const std::pair<qint64, qint64> cases[] = {
        {1, 1}, {99, 99}, {100, 100}, {125, 130}, {124, 120}, {995, 1000},
        {149'999, 150'000}, {1'234'567, 1'200'000}, {1'250'000, 1'300'000},
        {999'999'999'999'999, 1'000'000'000'000'000},
    };
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(TokenLevels::roundToTwoSignificantDigits(value), rounded) << value;
}

TEST(TokenLevelsTest, LevelOfADay)
{
    const TokenLevels fixed;
    EXPECT_EQ(fixed.level(0), 0);
    EXPECT_EQ(fixed.level(1), 1);
    EXPECT_EQ(fixed.level(149'999), 1);
    EXPECT_EQ(fixed.level(150'000), 2);
    EXPECT_EQ(fixed.level(3'499'999), 5);
    EXPECT_EQ(fixed.level(3'500'000), 6);
    EXPECT_EQ(fixed.maximumLevel(), 6);
}

TEST(TokenLevelsTest, LegendLabels)
{
    const TokenLevels fixed;
    EXPECT_EQ(fixed.label(0), QStringLiteral("No tokens"));
    EXPECT_EQ(fixed.label(1), QStringLiteral("Under 150.0K"));
    EXPECT_EQ(fixed.label(2), QStringLiteral("150.0K–600.0K"));
    EXPECT_EQ(fixed.label(5), QStringLiteral("1.8M–3.5M"));
    EXPECT_EQ(fixed.label(6), QStringLiteral("3.5M+"));
}

} // namespace
