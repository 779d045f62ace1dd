#include "core/Sqlite.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// Builds a database with a table t(id, name) of `rows` rows; every `nullEvery`-th name is NULL.
void makeDatabase(const QString& path, int rows, int nullEvery = 0, bool wal = false)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    if (wal)
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(id, name) VALUES (?, ?)", -1, &insert, nullptr);
    for (int i = 1; i <= rows; ++i) {
        sqlite3_bind_int(insert, 1, i);
        if (nullEvery && i % nullEvery == 0)
            sqlite3_bind_null(insert, 2);
        else
            sqlite3_bind_text(insert, 2, QByteArray("n" + QByteArray::number(i)).constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (!wal)
        sqlite3_close(db);
    // With WAL the connection is leaked on purpose so "-wal" stays beside the file.
}

} // namespace

TEST(SqliteTest, RowsAreCappedAtTenThousandAndNullReadsEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.sqlite"));
    makeDatabase(path, 12'000, 4);
    const SqliteDatabase db = openReadOnlyDatabase(path);
    ASSERT_TRUE(db);
    const auto rows = queryRows(db.get(), QStringLiteral("SELECT id, name FROM t ORDER BY id"), 2);
    ASSERT_EQ(rows.size(), 10'000);
    EXPECT_EQ(rows[0], (QStringList{QStringLiteral("1"), QStringLiteral("n1")}));
    EXPECT_EQ(rows[3], (QStringList{QStringLiteral("4"), QString()}));
    EXPECT_EQ(queryRows(db.get(), QStringLiteral("SELECT id FROM t WHERE id = 1"), 3).value(0).size(), 3);

    // 12,000 rows with 3,000 NULLs give 9,000 values; NULLs are not counted.
    EXPECT_EQ(queryColumn(db.get(), QStringLiteral("SELECT name FROM t")).size(), 9'000);
    EXPECT_EQ(queryColumn(db.get(), QStringLiteral("SELECT name FROM t WHERE name = ?"), QStringLiteral("n7")),
              QStringList{QStringLiteral("n7")});
    EXPECT_TRUE(queryRows(db.get(), QStringLiteral("SELEKT nonsense"), 1).isEmpty());
    EXPECT_TRUE(queryColumn(db.get(), QStringLiteral("SELEKT nonsense")).isEmpty());
}

TEST(SqliteTest, ColumnCapIsTenThousandWithoutNulls)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.sqlite"));
    makeDatabase(path, 20'000);
    const SqliteDatabase db = openReadOnlyDatabase(path);
    EXPECT_EQ(queryColumn(db.get(), QStringLiteral("SELECT name FROM t")).size(), 10'000);
}

TEST(SqliteTest, ConnectionIsReadOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ro.sqlite"));
    makeDatabase(path, 3);
    const SqliteDatabase db = openReadOnlyDatabase(path);
    ASSERT_TRUE(db);
    EXPECT_NE(sqlite3_exec(db.get(), "DELETE FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(queryColumn(db.get(), QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("3")});
}

TEST(SqliteTest, AMissingFileGivesNothingAndCreatesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("absent.sqlite"));
    EXPECT_FALSE(openReadOnlyDatabase(path));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(SqliteTest, FolderNamesCannotAddUriParameters)
{
    QTemporaryDir dir;
    // "?mode=rwc#" in a folder name would otherwise end the path and change the open mode.
    const QString folder = dir.filePath(QStringLiteral("odd?mode=rwc&x=%41#frag"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/db.sqlite");
    makeDatabase(path, 5);
    const SqliteDatabase db = openReadOnlyDatabase(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(queryColumn(db.get(), QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("5")});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());   // nothing created beside it
}

TEST(SqliteTest, ADatabaseWithAWriteAheadLogIsReadLive)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wal.sqlite"));
    makeDatabase(path, 10, 0, true);
    ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
    const SqliteDatabase db = openReadOnlyDatabase(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(queryColumn(db.get(), QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("10")});
}

TEST(SqliteTest, OnlyARegularFileIsOpenedAndAFifoNeverHoldsTheReader)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("state_5.sqlite"));
    ASSERT_TRUE(hostile::makeFifo(fifo));
    bool opened = true;
    EXPECT_TRUE(hostile::finishesWithin(std::chrono::seconds(3), [&] { opened = bool(openReadOnlyDatabase(fifo)); },
                                        fifo));
    EXPECT_FALSE(opened);

    // A link at the last component is not followed; nor is a database whose journal is a FIFO.
    const QString real = dir.filePath(QStringLiteral("real.sqlite"));
    makeDatabase(real, 3);
    const QString link = dir.filePath(QStringLiteral("state.vscdb"));
    ASSERT_TRUE(QFile::link(real, link));
    EXPECT_FALSE(openReadOnlyDatabase(link));
    ASSERT_TRUE(hostile::makeFifo(real + QStringLiteral("-wal")));
    EXPECT_TRUE(hostile::finishesWithin(std::chrono::seconds(3), [&] { opened = bool(openReadOnlyDatabase(real)); },
                                        real + QStringLiteral("-wal")));
    EXPECT_FALSE(opened);
}
