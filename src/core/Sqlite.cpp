#include "core/Sqlite.h"

#include "core/BoundedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>
#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr int kMaxRows = 10'000;
constexpr int kLengthLimit = 8'388'608;
constexpr int kBusyTimeoutMs = 100;

// "file:" + the path with everything but unreserved characters and "/" percent-encoded,
// so "?", "#" and "%" in a folder name cannot add or change URI parameters.
QByteArray fileUri(const QString& path, const char* option)
{
    return "file:" + QFile::encodeName(path).toPercentEncoding("/") + '?' + option;
}

struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

Statement prepare(sqlite3* database, const QString& sql)
{
    if (!database)
        return nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

QString columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text)
        return {};
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// Whether the database is a regular file, looked at through a descriptor opened without
// following a link at the last component and without waiting (a FIFO put in its place would
// otherwise hold the reading thread, and the quit, for good).
bool isRegularDatabase(const QString& path)
{
    try {
        BoundedFile::open(path, BoundedFile::noLimit);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The journal files SQLite opens beside the database: absent, or regular files.
bool companionIsSafe(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

} // namespace

void SqliteClose::operator()(sqlite3* database) const
{
    sqlite3_close(database);
}

SqliteDatabase openReadOnlyDatabase(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString wal = absolute + QStringLiteral("-wal");
    if (!isRegularDatabase(absolute) || !companionIsSafe(wal) || !companionIsSafe(absolute + QStringLiteral("-shm")))
        return nullptr;
    const bool hasWal = QFileInfo::exists(wal);
    const QList<const char*> candidates = hasWal ? QList<const char*>{"mode=ro"}
                                                 : QList<const char*>{"mode=ro", "immutable=1"};
    for (const char* option : candidates) {
        sqlite3* database = nullptr;
        const int status = sqlite3_open_v2(fileUri(absolute, option).constData(), &database,
                                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr);
        if (status == SQLITE_OK && database) {
            sqlite3_busy_timeout(database, kBusyTimeoutMs);
            sqlite3_limit(database, SQLITE_LIMIT_LENGTH, kLengthLimit);
            return SqliteDatabase(database);
        }
        sqlite3_close(database);
    }
    return nullptr;
}

QList<QStringList> queryRows(sqlite3* database, const QString& sql, int columns)
{
    QList<QStringList> rows;
    Statement statement = prepare(database, sql);
    if (!statement)
        return rows;
    columns = qMax(0, columns);
    while (rows.size() < kMaxRows && sqlite3_step(statement.get()) == SQLITE_ROW) {
        QStringList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(columnText(statement.get(), i));
        rows.append(std::move(row));
    }
    return rows;
}

QStringList queryColumn(sqlite3* database, const QString& sql, const std::optional<QString>& parameter)
{
    QStringList values;
    Statement statement = prepare(database, sql);
    if (!statement)
        return values;
    if (parameter) {
        const QByteArray bytes = parameter->toUtf8();
        sqlite3_bind_text(statement.get(), 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    while (values.size() < kMaxRows && sqlite3_step(statement.get()) == SQLITE_ROW) {
        if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL)
            continue;
        values.append(columnText(statement.get(), 0));
    }
    return values;
}
