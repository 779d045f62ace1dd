#pragma once

#include "providers/Http.h"
#include "usage/UsageArchive.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace platform {
class Clock;
}

// A provider's rate-limit pause: the date before which it sends nothing, kept in the user
// defaults under the provider's back-off key so that a relaunch does not ask early, and the
// count of rate-limit answers since the last good reading. Lives on the GUI thread.
class RateLimitPause {
public:
    // The ceiling of every provider's pause, of our own choosing or asked for by the answer
    // (Retry-After): one answer never silences a provider for longer.
    static constexpr double maximumSeconds = 900;

    // Reads a stored date that still lies in the future, cut to maximumSeconds from now (one
    // stored by an earlier version may lie further ahead).
    RateLimitPause(UsageArchive archive, QString providerID, const platform::Clock& clock);

    // Seconds left while pausing; none when not pausing (a past date is ignored, kept).
    std::optional<double> secondsLeft() const;
    // Throws rateLimited with the seconds left while pausing.
    void gate() const;
    // Counts one more rate-limit answer and pauses for seconds (cut to 0 … 900) from
    // now; the date is stored. Returns the pause actually kept.
    double begin(double seconds);
    // A good reading: no pause, counter 0, stored date removed.
    void clear();

    int consecutiveRateLimits() const { return m_consecutive; }
    const std::optional<QDateTime>& retryNoEarlierThan() const { return m_until; }

    // min(900, max(60 × 2^min(n, 4), retryAfter or 0)) seconds; n counts the earlier answers.
    // The answer's own pause wins when longer, up to the same ceiling.
    static double exponentialDelay(int consecutiveRateLimits, std::optional<double> retryAfter);

private:
    UsageArchive m_archive;
    QString m_id;
    const platform::Clock& m_clock;
    std::optional<QDateTime> m_until;
    int m_consecutive = 0;
};

namespace RetryAfter {

// Characters trimmed from a header's value before it is read.
enum class Trim {
    SpacesAndTabs,        // " " and "\t" only
    WhitespaceAndBreaks,  // every white space and line break
};

// An answer's Retry-After in seconds: a finite decimal number (a negative one counts as 0),
// else an HTTP date ("EEE, dd MMM yyyy HH:mm:ss GMT") counted from now (a past one counts
// as 0); none when absent or neither.
std::optional<double> seconds(const Http::Answer& answer, const QDateTime& now, Trim trim = Trim::WhitespaceAndBreaks);
// The same for one header value.
std::optional<double> parse(const QByteArray& value, const QDateTime& now, Trim trim = Trim::WhitespaceAndBreaks);

} // namespace RetryAfter
