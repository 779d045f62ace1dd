#include "tray/MenuBarTexts.h"

#include "core/CompactCount.h"
#include "ledger/LedgerSummary.h"
#include "usage/ReadingLines.h"
#include "usage/UsageTexts.h"

#include <cmath>

QString usedPercentText(const LimitWindow& window)
{
    if (!window.usedFraction)
        return window.summary();
    const double percent = *window.usedFraction * 100;
    // Readings hold finite fractions only; anything else reads like a window without one.
    if (!std::isfinite(percent)) {
        LimitWindow unread = window;
        unread.usedFraction.reset();
        return unread.summary();
    }
    return QString::number(static_cast<qint64>(std::round(percent))) + QStringLiteral("% used");
}

QString resetCountdownText(const QDateTime& resetsAt, const QDateTime& now, const CaptionCalendar& calendar)
{
    // The bar's short form of the caption its help text shows: the same horizon, the same form.
    const ResetCountdown countdown = resetCountdown(resetsAt, now, calendar);
    const qint64 h = countdown.minutes / 60;
    const qint64 m = countdown.minutes % 60;
    switch (countdown.form) {
    case ResetCountdown::Form::Past:
        return QStringLiteral("now");
    case ResetCountdown::Form::Minutes:
        return QStringLiteral("in %1m").arg(m);
    case ResetCountdown::Form::HoursAndMinutes:
        return m != 0 ? QStringLiteral("in %1h %2m").arg(h).arg(m) : QStringLiteral("in %1h").arg(h);
    case ResetCountdown::Form::Weekday:
        return formatCaptionDate(resetsAt, QStringLiteral("ddd"), calendar);
    case ResetCountdown::Form::Date:
        break;
    }
    return formatCaptionDate(resetsAt, monthDayFormat(calendar.locale), calendar);
}

QString workingSummaryText(int working)
{
    if (working == 0)
        return QStringLiteral("All agents idle");
    if (working == 1)
        return QStringLiteral("1 agent working");
    return QString::number(working) + QStringLiteral(" agents working");
}

QStringList ledgerLines(const LedgerSummary& summary)
{
    const QString days = summary.activeDays == 1 ? QStringLiteral("1 day")
                                                 : QString::number(summary.activeDays) + QStringLiteral(" days");
    const QString streak = summary.currentStreak == 1
                               ? QStringLiteral("1-day streak")
                               : QString::number(summary.currentStreak) + QStringLiteral("-day streak");
    return {QStringLiteral("Lifetime: ") + compactCount(summary.lifetime.output) + QString::fromUtf8(" tokens out \xC2\xB7 ")
                + days,
            QStringLiteral("This week: ") + compactCount(summary.thisWeek.output) + QString::fromUtf8(" out \xC2\xB7 ")
                + streak};
}
