#include "ledger/TokenLevels.h"

#include "core/CompactCount.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Where the thresholds sit in the sorted outputs of the active days.
constexpr std::array<double, 5> kFractions = {0.15, 0.35, 0.55, 0.75, 0.90};

} // namespace

QList<qint64> TokenLevels::fixedThresholds()
{
    return {150'000, 600'000, 1'100'000, 1'800'000, 3'500'000};
}

TokenLevels::TokenLevels()
    : m_thresholds(fixedThresholds())
{
}

TokenLevels TokenLevels::withThresholds(QList<qint64> thresholds)
{
    return TokenLevels(std::move(thresholds));
}

TokenLevels TokenLevels::fromDailyOutputs(QList<qint64> dailyOutputs)
{
    QList<qint64> active;
    active.reserve(dailyOutputs.size());
    for (qint64 output : dailyOutputs) {
        if (output > 0)
            active.append(output);
    }
    if (active.size() < minimumActiveDays)
        return TokenLevels();
    std::sort(active.begin(), active.end());

    const qint64 n = active.size();
    QList<qint64> thresholds;
    thresholds.reserve(kFractions.size());
    for (double fraction : kFractions) {
        // llround rounds halves away from zero: 14 × 0.75 = 10.5 takes position 11.
        const qint64 position = std::llround(double(n - 1) * fraction);
        const qint64 rounded = roundToTwoSignificantDigits(active.at(position));
        const qint64 floor = thresholds.isEmpty() ? 1 : thresholds.last() + 1;
        thresholds.append(std::max(rounded, floor));
    }
    return TokenLevels(std::move(thresholds));
}

qint64 TokenLevels::roundToTwoSignificantDigits(qint64 value)
{
    if (value < 100)
        return value;
    qint64 scale = 1;
    while (value / scale >= 100)
        scale *= 10;
    return (value + scale / 2) / scale * scale;
}

int TokenLevels::level(qint64 output) const
{
    if (output < 1)
        return 0;
    const auto atOrBelow = std::upper_bound(m_thresholds.cbegin(), m_thresholds.cend(), output);
    return 1 + int(atOrBelow - m_thresholds.cbegin());
}

QString TokenLevels::label(int level) const
{
    const int n = int(m_thresholds.size());
    if (level <= 0 || n == 0)
        return QStringLiteral("No tokens");
    if (level == 1)
        return QStringLiteral("Under ") + compactCount(m_thresholds.first());
    if (level > n)
        return compactCount(m_thresholds.last()) + QLatin1Char('+');
    return compactCount(m_thresholds.at(level - 2)) + QChar(0x2013) + compactCount(m_thresholds.at(level - 1));
}
