#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct sqlite3;

// Strictly read-only, bounded access to other tools' SQLite databases: a busy timeout of
// 100 ms, no string or blob over 8 MiB, no query over 10,000 rows. Nothing here throws or
// logs; failure shows as a null handle or an empty (or short) list. Any thread; one caller
// per handle.
struct SqliteClose {
    void operator()(sqlite3* database) const;
};
using SqliteDatabase = std::unique_ptr<sqlite3, SqliteClose>;

// Null when no file exists at the path, when it is not a regular file (a link at its last
// component, a FIFO, a folder; the same for its "-wal" and "-shm" files when present) or no
// read-only open works. Opens through a
// "file:" URI (the path percent-encoded) with "mode=ro" only when a "-wal" file lies
// beside it, else "mode=ro" and then "immutable=1".
SqliteDatabase openReadOnlyDatabase(const QString& path);

// At most 10,000 rows of exactly `columns` texts each (NULL as ""); empty when the
// statement cannot be prepared; a step error keeps the rows read so far.
QList<QStringList> queryRows(sqlite3* database, const QString& sql, int columns);

// The first column of at most 10,000 rows, NULLs skipped (not counted); `parameter`
// is bound as text to placeholder 1 when given.
QStringList queryColumn(sqlite3* database, const QString& sql,
                        const std::optional<QString>& parameter = std::nullopt);
