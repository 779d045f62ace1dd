#pragma once

// The small text helpers shared by the catalog's history readers, the session monitors
// and the ledger: strict date-time parsing, one-line titles and file-URL paths.
// Pure functions, safe to call from any thread at once.

#include <QDateTime>
#include <QString>

#include <optional>

// An internet date-time ("2026-03-01T09:15:00Z", "2026-03-01T09:15:00.250+02:00"):
// date, "T", time to the second, optional fraction, and "Z" or a numeric offset.
// A bare date, a time without a zone or any other shape gives none. The result is UTC.
std::optional<QDateTime> parseISO8601Date(const QString& text);

// The first non-empty line of a text, whitespace runs collapsed to one space and both
// ends trimmed; longer than 60 user-perceived characters, it is cut to 59 and ends in "…".
QString shortTitle(const QString& text);

// The path of a "file:" URL with its percent escapes decoded; none for anything else.
std::optional<QString> fileURLPath(const QString& text);
