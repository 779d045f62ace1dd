#include "providers/RateLimitPause.h"

#include "platform/Clock.h"
#include "usage/UsageProviderError.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

RateLimitPause::RateLimitPause(UsageArchive archive, QString providerID, const platform::Clock& clock)
    : m_archive(std::move(archive)), m_id(std::move(providerID)), m_clock(clock)
{
    const QDateTime now = m_clock.now();
    m_until = m_archive.backoffUntil(m_id, now);
    const QDateTime latest = now.addMSecs(qint64(maximumSeconds * 1000));
    if (m_until && *m_until > latest) {
        m_until = latest;
        m_archive.setBackoffUntil(m_until, m_id);
    }
}

std::optional<double> RateLimitPause::secondsLeft() const
{
    const QDateTime now = m_clock.now();
    if (!m_until || *m_until <= now)
        return std::nullopt;
    return double(now.msecsTo(*m_until)) / 1000.0;
}

void RateLimitPause::gate() const
{
    if (const std::optional<double> left = secondsLeft())
        throw UsageProviderError::rateLimited(*left);
}

double RateLimitPause::begin(double seconds)
{
    // Cut before any date arithmetic: a huge or non-finite value must not overflow it.
    const double kept = std::isfinite(seconds) ? std::clamp(seconds, 0.0, maximumSeconds)
                                               : (seconds > 0 ? maximumSeconds : 0.0);
    m_consecutive += 1;
    m_until = m_clock.now().addMSecs(qint64(std::llround(kept * 1000.0)));
    m_archive.setBackoffUntil(m_until, m_id);
    return kept;
}

void RateLimitPause::clear()
{
    m_consecutive = 0;
    m_until.reset();
    m_archive.setBackoffUntil(std::nullopt, m_id);
}

double RateLimitPause::exponentialDelay(int consecutiveRateLimits, std::optional<double> retryAfter)
{
    const double computed = std::min(maximumSeconds, 60.0 * double(1 << std::clamp(consecutiveRateLimits, 0, 4)));
    const double asked = retryAfter && !std::isnan(*retryAfter) ? std::clamp(*retryAfter, 0.0, maximumSeconds) : 0.0;
    return std::max(computed, asked);
}

namespace RetryAfter {
namespace {

QString trimmed(const QByteArray& value, Trim trim)
{
    const QString text = QString::fromLatin1(value);
    if (trim == Trim::WhitespaceAndBreaks)
        return text.trimmed();
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

std::optional<double> parse(const QByteArray& value, const QDateTime& now, Trim trim)
{
    const QString text = trimmed(value, trim);
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (isNumber && std::isfinite(number))
        return std::max(0.0, number);
    for (const QLatin1String zone : {QLatin1String(" GMT"), QLatin1String(" UTC")}) {
        if (!text.endsWith(zone))
            continue;
        QDateTime date = QLocale::c().toDateTime(text.chopped(4), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
        if (!date.isValid())
            return std::nullopt;
        date.setTimeZone(QTimeZone::utc());
        return std::max(0.0, double(now.msecsTo(date)) / 1000.0);
    }
    return std::nullopt;
}

std::optional<double> seconds(const Http::Answer& answer, const QDateTime& now, Trim trim)
{
    const std::optional<QByteArray> header = answer.header("Retry-After");
    if (!header)
        return std::nullopt;
    return parse(*header, now, trim);
}

} // namespace RetryAfter
