#pragma once

// The lines every view of a provider shares, so the tray panel and the ring's card say the
// same thing the same way: why the reading shown is not a current one, and how far off a
// window's reset is.

#include "usage/UsageModel.h"

#include <optional>

// What failed and when the provider is asked again, in the card's own words: the status
// line of a failed reading that has no windows, then the notice beside an earlier reading
// and the end of a rate-limit pause. None while the reading shown is current (and for a
// provider that needs a sign-in, whose views ask for one instead).
std::optional<QString> failureLine(const ProviderSnapshot& snapshot, const QDateTime& now);

// How far off a reset is, by one rule for every provider and view: the same horizon takes
// the same form. Minutes are whole minutes, rounded (halves away from zero), at least 1.
struct ResetCountdown {
    enum class Form {
        Past,              // now or before
        Minutes,           // within the hour: minutes
        HoursAndMinutes,   // within a day: hours and minutes
        Weekday,           // within six calendar days: the weekday
        Date,              // further: month and day
    };
    Form form = Form::Past;
    qint64 minutes = 0;
};
ResetCountdown resetCountdown(const QDateTime& resetsAt, const QDateTime& now,
                              const CaptionCalendar& calendar = CaptionCalendar::current());
