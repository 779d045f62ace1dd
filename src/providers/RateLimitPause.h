#pragma once

#include "providers/Http.h"
#include "usage/UsageArchive.h"
#include "usage/UsageProviderError.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace platform {
class Clock;
}

// A provider's rate-limit pause, the one rule every provider follows: a 429 pauses it for
// min(900, max(60 × 2^min(n, 4), Retry-After)) seconds, n the rate-limit answers since the
// last good reading, Retry-After read as seconds or as an HTTP date. While the pause lasts
// the provider sends nothing and reports the seconds left. The date is kept in the user
// defaults under the provider's back-off key, so a relaunch does not ask early. Lives on the
// GUI thread.
class RateLimitPause {
public:
    // The shortest and the longest pause, whatever the answer asks for.
    static constexpr double minimumSeconds = 60;
    static constexpr double maximumSeconds = 900;

    // Reads a stored date that still lies in the future, cut to maximumSeconds from now (one
    // stored by an earlier version may lie further ahead).
    RateLimitPause(UsageArchive archive, QString providerID, const platform::Clock& clock);

    // Seconds left while pausing; none when not pausing (a past date is ignored, kept).
    std::optional<double> secondsLeft() const;
    // Throws rateLimited with the seconds left while pausing; logs that the fetch is skipped.
    void gate() const;
    // A rate-limit answer (an HTTP 429, or a body that says the same): counts it, pauses by
    // the rule above and stores the date. Returns rateLimited with the pause kept, to throw.
    UsageProviderError rateLimited(std::optional<double> retryAfter);
    UsageProviderError rateLimited(const Http::Answer& answer);
    // A good reading: no pause, counter 0, stored date removed.
    void clear();

    int consecutiveRateLimits() const { return m_consecutive; }
    const std::optional<QDateTime>& retryNoEarlierThan() const { return m_until; }

    // The rule: min(900, max(60 × 2^min(n, 4), retryAfter or 0)) seconds; n counts the earlier
    // answers. A negative or NaN Retry-After counts as none; a larger one than 900 (infinity
    // too) as 900.
    static double delay(int consecutiveRateLimits, std::optional<double> retryAfter);

private:
    UsageArchive m_archive;
    QString m_id;
    const platform::Clock& m_clock;
    std::optional<QDateTime> m_until;
    int m_consecutive = 0;
};

namespace RetryAfter {

// An answer's Retry-After in seconds: a finite number ("120", "2.5", "1e3"; a negative one
// counts as 0), else an HTTP date ("ddd, dd MMM yyyy HH:mm:ss" and " GMT" or " UTC") counted
// from now (a past one counts as 0); none when absent, infinite or neither. White space around
// the value is ignored.
std::optional<double> seconds(const Http::Answer& answer, const QDateTime& now);
// The same for one header value.
std::optional<double> parse(const QByteArray& value, const QDateTime& now);

} // namespace RetryAfter
