#include "providers/RateLimitPause.h"

#include "core/Log.h"
#include "platform/Clock.h"
#include "platform/Logging.h"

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
    if (const std::optional<double> left = secondsLeft()) {
        qCDebug(Log::usage, "%s: skipping fetch, backing off for %.0fs", qUtf8Printable(m_id), *left);
        throw UsageProviderError::rateLimited(*left);
    }
}

UsageProviderError RateLimitPause::rateLimited(std::optional<double> retryAfter)
{
    const double kept = delay(m_consecutive, retryAfter);
    m_consecutive += 1;
    m_until = m_clock.now().addMSecs(qint64(std::llround(kept * 1000.0)));
    m_archive.setBackoffUntil(m_until, m_id);
    qCNotice(Log::usage) << QString::asprintf("%s: rate limited (%dx), next attempt in %.0fs", qUtf8Printable(m_id),
                                              m_consecutive, kept);
    return UsageProviderError::rateLimited(kept);
}

UsageProviderError RateLimitPause::rateLimited(const Http::Answer& answer)
{
    return rateLimited(RetryAfter::seconds(answer, m_clock.now()));
}

void RateLimitPause::clear()
{
    m_consecutive = 0;
    m_until.reset();
    m_archive.setBackoffUntil(std::nullopt, m_id);
}

double RateLimitPause::delay(int consecutiveRateLimits, std::optional<double> retryAfter)
{
    const double computed =
        std::min(maximumSeconds, minimumSeconds * double(1 << std::clamp(consecutiveRateLimits, 0, 4)));
    // Cut before any date arithmetic: a huge value (1e300) must not overflow it.
    double asked = 0;
    if (retryAfter && !std::isnan(*retryAfter))
        asked = std::clamp(*retryAfter, 0.0, maximumSeconds);
    return std::max(computed, asked);
}

namespace RetryAfter {

std::optional<double> parse(const QByteArray& value, const QDateTime& now)
{
    const QString text = QString::fromLatin1(value).trimmed();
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

std::optional<double> seconds(const Http::Answer& answer, const QDateTime& now)
{
    const std::optional<QByteArray> header = answer.header("Retry-After");
    if (!header)
        return std::nullopt;
    return parse(*header, now);
}

} // namespace RetryAfter
