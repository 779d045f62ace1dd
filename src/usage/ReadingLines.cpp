#include "usage/ReadingLines.h"

#include <cmath>

std::optional<QString> failureLine(const ProviderSnapshot& snapshot, const QDateTime& now)
{
    if (snapshot.status.kind == ProviderStatus::Kind::NeedsAuth)
        return std::nullopt;
    QStringList parts;
    const bool failed = snapshot.status.kind == ProviderStatus::Kind::Error
        || snapshot.status.kind == ProviderStatus::Kind::AccessDenied;
    if (failed) {
        if (const std::optional<QString> message = snapshot.statusMessage())
            parts.append(*message);
    }
    if (const std::optional<QString> notice = snapshot.noticeText(now))
        parts.append(*notice);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

ResetCountdown resetCountdown(const QDateTime& resetsAt, const QDateTime& now, const CaptionCalendar& calendar)
{
    const double seconds = double(now.msecsTo(resetsAt)) / 1000.0;
    if (!(seconds > 0))
        return {ResetCountdown::Form::Past, 0};
    const qint64 minutes = std::max<qint64>(1, qint64(std::round(seconds / 60.0)));
    if (minutes <= 59)
        return {ResetCountdown::Form::Minutes, minutes};
    if (minutes < 24 * 60)
        return {ResetCountdown::Form::HoursAndMinutes, minutes};
    if (wholeDaysBetween(now, resetsAt, calendar) < 7)
        return {ResetCountdown::Form::Weekday, minutes};
    return {ResetCountdown::Form::Date, minutes};
}
