#pragma once

// Reading other tools' history files: every failure is silent and gives nothing, so a
// reader skips what it cannot use and goes on with the rest. Any thread.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace HistoryFiles {

// 16 MiB: the cap on any single history file read whole.
constexpr qint64 readLimit = 16'777'216;

// The names in a folder, hidden ones included, "." and ".." left out, sorted by name so
// that every refresh lists them in the same order. Empty when it cannot be listed.
QStringList entries(const QString& folder);

// The folder's entries that are themselves folders (symbolic links to folders included,
// as a file manager would show them), as full paths.
QStringList subfolders(const QString& folder);

// The file read whole through the capped, no-symlink reader and parsed as a JSON object;
// none when it cannot be read, is over the cap or is no JSON object.
std::optional<QJsonObject> readObject(const QString& path, qint64 limit = readLimit);

// A milliseconds-since-1970 number as a UTC date.
QDateTime fromMilliseconds(double ms);
// A seconds-since-1970 number as a UTC date.
QDateTime fromSeconds(double seconds);

} // namespace HistoryFiles
