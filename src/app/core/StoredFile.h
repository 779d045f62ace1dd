#pragma once

#include "app/core/ErrorCode.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The small operations with which our own JSON stores read their file, check that
// nobody changed it since, keep dated backups and check names that come from outside.
// Stateless; any thread; nothing here logs.
class StoredFile {
public:
    // This class raises notRegularFile and changedSinceRead; the stores raise the others.
    enum class Failure { notRegularFile, changedSinceRead, newerVersion, busy, tooLarge };
    using Error = FailureError<Failure>;

    static constexpr qint64 sizeCap = 268'435'456;  // 256 MiB

    // None when nothing exists at the path. A symlink, folder or other non-regular
    // item throws Error(notRegularFile); BoundedFile::Error and std::system_error pass through.
    static std::optional<QByteArray> read(const QString& path);
    // Throws Error(changedSinceRead) unless the file holds exactly `expected`
    // (both absent counts as unchanged). Writes nothing.
    static void verifyUnchanged(const QString& path, const std::optional<QByteArray>& expected);
    // Copies source into folder (created with its parents, mode 0700) as
    // "<prefix>-<UTC time, ':' as '-'>-<UPPER-CASE UUID>.json", mode 0600; returns the path.
    // Throws std::system_error or BoundedFile::Error.
    static QString backup(const QString& source, const QString& folder, const QString& prefix);
    // False for "", ".", "..", and any name with '/' or NUL.
    static bool isSafeName(const QString& name);
};
