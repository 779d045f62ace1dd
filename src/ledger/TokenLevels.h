#pragma once

#include <QList>
#include <QString>

// The output-token bounds that divide days into the calendar's heat levels.
// A day with no output is level 0; any other day is 1 plus the number of
// thresholds at or below its output, so five thresholds give levels 0 to 6.
class TokenLevels {
public:
    // The thresholds used until the user has 14 active days.
    static QList<qint64> fixedThresholds();
    static constexpr int minimumActiveDays = 14;

    // The fixed thresholds.
    TokenLevels();
    // Thresholds taken from the distribution of the days' output counts (any
    // order; days without output are not counted), or the fixed ones with
    // fewer than 14 active days.
    static TokenLevels fromDailyOutputs(QList<qint64> dailyOutputs);
    // Exactly these thresholds (strictly increasing, each at least 1).
    static TokenLevels withThresholds(QList<qint64> thresholds);

    const QList<qint64>& thresholds() const { return m_thresholds; }
    // The highest level: the number of thresholds plus one.
    int maximumLevel() const { return int(m_thresholds.size()) + 1; }
    int level(qint64 output) const;
    // The legend text of a level from 0 to maximumLevel(): "No tokens",
    // "Under 150.0K", "150.0K–600.0K", …, "3.5M+".
    QString label(int level) const;

    // Two significant digits, halves away from zero, in integer arithmetic:
    // 125 → 130, 149,999 → 150,000; values below 100 stay as they are.
    static qint64 roundToTwoSignificantDigits(qint64 value);

    bool operator==(const TokenLevels& other) const = default;

private:
    explicit TokenLevels(QList<qint64> thresholds) : m_thresholds(std::move(thresholds)) {}
    QList<qint64> m_thresholds;
};
