#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Helpers for what the providers read from other tools' files and answers.
namespace LocalSources {

// The limit of every credential or configuration file another tool keeps for us to read.
constexpr qint64 fileLimit = 4 * 1024 * 1024;

// The file's JSON object: read through BoundedFile (no symbolic link, at most fileLimit
// bytes), parsed strictly. None when it is missing, not a regular file, too large,
// unreadable, not JSON or not an object. Never throws, never logs.
std::optional<QJsonObject> readJsonObject(const QString& path);

// A string of at least one character, unchanged (not trimmed); none for anything else.
std::optional<QString> nonEmptyString(const QJsonValue& value);

// The first member of object, in the order given, that is a non-empty string.
std::optional<QString> firstNonEmptyString(const QJsonObject& object, std::initializer_list<const char*> keys);

// True when text can go into a request header: no control characters (CR, LF, NUL, ...).
// Values read from other tools' files are refused when they hold one.
bool isHeaderSafe(const QString& text);

// An RFC 3339 internet date-time ("T" between date and time, "Z" or an offset), with
// fractional seconds or without; none for anything else.
std::optional<QDateTime> internetDate(const QString& text);
std::optional<QDateTime> internetDate(const QJsonValue& value);

// percent ÷ 100 (or any ratio) kept only when finite and within 0 … 1000.
std::optional<double> usedFraction(double ratio);

// A path in single quotes for a POSIX shell, each ' inside written as '\''.
QString shellQuoted(const QString& path);

} // namespace LocalSources

namespace LocalSources {
// Seconds since 1970 (or from a date) as a date; none when not finite or so far off that
// the date arithmetic would overflow (beyond about ±300,000 years).
std::optional<QDateTime> dateFromEpochSeconds(double seconds);
std::optional<QDateTime> dateAfter(const QDateTime& from, double seconds);
} // namespace LocalSources
