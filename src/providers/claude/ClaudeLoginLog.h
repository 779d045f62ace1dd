#pragma once

#include <QDateTime>
#include <QString>

// The renewal log: one dated line per Claude Code login renewal event (skipped, renewed,
// failed), kept below about 256 KiB, so a user can see what happened to the login.
namespace ClaudeLoginLog {

inline constexpr qint64 capacity = 262'144;  // bytes before the file is cut
inline constexpr qint64 keptTail = 131'072;  // bytes kept when it is

// "Logs/claude-login.log" in our data folder.
QString path();

// The date as an internet date-time in the local zone, to the second, "Z" for UTC.
QString internetDateTime(const QDateTime& date);

// Writes line to the usage log (notice level) and appends "<date>  <line>\n" to the file,
// creating its folder (0700) and cutting the file to its newest whole records when it
// grows past capacity. The file is replaced atomically with mode 0600. Never fails:
// a file-system failure is ignored. Appends are serialised within the process.
void append(const QString& line, const QString& file, const QDateTime& date);

} // namespace ClaudeLoginLog
