#pragma once

// Short texts the usage views share, and the fixed demonstration readings.

#include "usage/UsageModel.h"

#include <exception>

// "Resetting…", "Resets in 12 min", "Resets in 2 hr 58 min", "Resets Tue 3:00 PM" or "Resets Mar 14".
QString resetCaption(const QDateTime& resetsAt, const QDateTime& now,
                     const CaptionCalendar& calendar = CaptionCalendar::current());

// How long ago date was: "just now", "5 min", "1 hr 30 min", "2 hr". No "ago".
QString relativeAgeText(const QDateTime& date, const QDateTime& now);

// Why a reading failed when no answer of the provider's own says it, and what to do: a
// network, name-lookup, TLS or proxy failure (by its QNetworkReply::NetworkError code), the
// deadline, an answer that is no usage reading; else the general advice.
QString failureReason(const std::exception* error);
// What a card says of an answer that is no usage reading (not JSON, members renamed or missing).
QString notUsageReason();
// What a card says of a usage answer that lists no limits.
QString noLimitsReason();
// Why a reading failed when the service answered an HTTP status that is no reading (500, 404,
// a redirect), and when it is asked again: "the service had an error (HTTP 500). It's asked
// again at the next refresh." Status 0: an answer that was not HTTP. The one wording for such
// a failure wherever a view tells it.
QString httpFailureReason(int status);

// "Rate limited — readings resume at 3:05 PM" (a weekday first when not today).
QString pauseNotice(const QDateTime& resumesAt, const QDateTime& now,
                    const CaptionCalendar& calendar = CaptionCalendar::current());

// The locale's own month-and-day format with an abbreviated month ("MMM d" in
// English, "d. MMM" in German).
QString monthDayFormat(const QLocale& locale);

// The three readings shown when the program runs as a demonstration
// (TALLYVANE_DEMO=1): Claude, OpenAI and a third provider.
QList<ProviderSnapshot> demoSnapshots(const QDateTime& now,
                                      const CaptionCalendar& calendar = CaptionCalendar::current());
