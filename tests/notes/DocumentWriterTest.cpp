#include "notes/DocumentWriter.h"

#include "core/StoredFile.h"
#include "platform/Clock.h"
#include "platform/testing/ManualClock.h"
#include "notes/WorkspaceFiles.h"

#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/time.h>

using namespace storetest;
using F = StoredFile::Failure;

namespace {

class DocumentWriterTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("Workspace/document.json")); }
    QString backups() const { return m_dir.filePath(QStringLiteral("Workspace/Backups")); }

    std::shared_ptr<DocumentWriter> writer(std::optional<QByteArray> expected, std::uint64_t revision = 0,
                                           bool withBackups = true)
    {
        return DocumentWriter::create({QStringLiteral("test-writer"), path(),
                                       withBackups ? std::optional<QString>(backups()) : std::nullopt,
                                       std::move(expected), revision, m_clock});
    }

    static DocumentWriter::Encode document(std::uint64_t revision, const QByteArray& extra = {})
    {
        return [=]() -> QByteArray { return QByteArray("{\"revision\": ") + QByteArray::number(revision) + extra + "}"; };
    }

    // The failure a synchronous write ended with (none on success).
    static std::optional<F> failureOf(const DocumentWriteResult& result)
    {
        if (result.ok())
            return std::nullopt;
        try {
            std::rethrow_exception(result.error);
        } catch (const StoredFile::Error& error) {
            return error.failure();
        } catch (...) {
        }
        ADD_FAILURE() << "not a stored-file failure";
        return std::nullopt;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<platform::ManualClock> m_clock = std::make_shared<platform::ManualClock>();
};

} // namespace

TEST_F(DocumentWriterTest, FirstWriteCreatesAPrivateFileAndNoBackup)
{
    const auto w = writer(std::nullopt);
    const DocumentWriteResult result = w->writeAndWait(document(1));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(readAll(path()), *result.bytes);
    EXPECT_EQ(modeOf(path()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path()).absolutePath()), 0700);
    EXPECT_EQ(modeOf(w->lockPath()), 0600);
    EXPECT_FALSE(QFileInfo::exists(backups()));
}

TEST_F(DocumentWriterTest, FileCreatedElsewhereBeforeTheFirstWriteIsChanged)
{
    const auto w = writer(std::nullopt);
    writeAll(path(), "{\"theirs\": true}");
    EXPECT_EQ(failureOf(w->writeAndWait(document(1))), F::changedSinceRead);
    EXPECT_EQ(readAll(path()), "{\"theirs\": true}");
}

TEST_F(DocumentWriterTest, SecondWriteChecksAgainstTheFirstAndBacksItUpUnderItsRevision)
{
    writeAll(path(), "{\"revision\": 4}");
    const auto w = writer(QByteArray("{\"revision\": 4}"), 4);
    ASSERT_TRUE(w->writeAndWait(document(5)).ok());
    ASSERT_TRUE(w->writeAndWait(document(6)).ok());
    const QStringList names = entries(backups());
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names.at(0).startsWith(QLatin1String("4-")));
    EXPECT_TRUE(names.at(1).startsWith(QLatin1String("5-")));
    EXPECT_EQ(readAll(backups() + QLatin1Char('/') + names.at(1)), "{\"revision\": 5}");
    EXPECT_EQ(modeOf(backups()), 0700);
    EXPECT_EQ(modeOf(backups() + QLatin1Char('/') + names.at(1)), 0600);
    // "<revision>-<UTC time with '-' for ':'>-<UPPER-CASE UUID>.json"
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                    R"(^5-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\.json$)"))
                    .match(names.at(1))
                    .hasMatch())
        << names.at(1).toStdString();
}

TEST_F(DocumentWriterTest, OutsideEditRefusesThisAndEveryLaterWrite)
{
    writeAll(path(), "{\"revision\": 1}");
    const auto w = writer(QByteArray("{\"revision\": 1}"), 1);
    writeAll(path(), "{\"revision\": 1, \"edited\": true}");
    int encoded = 0;
    const DocumentWriter::Encode encode = [&] {
        ++encoded;
        return QByteArray("{\"revision\": 2}");
    };
    EXPECT_EQ(failureOf(w->writeAndWait(encode)), F::changedSinceRead);
    EXPECT_EQ(failureOf(w->writeAndWait(encode)), F::changedSinceRead);
    EXPECT_EQ(encoded, 0);
    EXPECT_EQ(readAll(path()), "{\"revision\": 1, \"edited\": true}");
    EXPECT_FALSE(QFileInfo::exists(backups()));
}

TEST_F(DocumentWriterTest, LockHeldByAnotherProcessIsBusyAtOnce)
{
    writeAll(path(), "{}");
    HelperProcess holder({QStringLiteral("lock"), path()}, "locked");
    const auto w = writer(QByteArray("{}"));
    bool encoded = false;
    EXPECT_EQ(failureOf(w->writeAndWait([&] {
                  encoded = true;
                  return QByteArray("{}");
              })),
              F::busy);
    EXPECT_FALSE(encoded);
    EXPECT_TRUE(QFileInfo::exists(w->lockPath()));
    holder.process().closeWriteChannel();
    ASSERT_TRUE(holder.process().waitForFinished(10'000));
    EXPECT_TRUE(w->writeAndWait(document(1)).ok());  // a later write tries again
}

TEST_F(DocumentWriterTest, SizeCapIsExact)
{
    // One buffer serves both sizes: a blank and then a document of exactly the cap.
    const QByteArray head = " {\"revision\": 3, \"pad\": \"";
    QByteArray oversized(StoredFile::sizeCap + 1, 'x');
    std::memcpy(oversized.data(), head.constData(), size_t(head.size()));
    std::memcpy(oversized.data() + oversized.size() - 2, "\"}", 2);
    const QByteArray exact = QByteArray::fromRawData(oversized.constData() + 1, StoredFile::sizeCap);

    writeAll(path(), "{\"revision\": 1}");
    {
        const auto small = writer(QByteArray("{\"revision\": 1}"), 1);
        ASSERT_TRUE(small->writeAndWait(document(2)).ok());  // one backup exists now
        const QStringList before = entries(backups());
        EXPECT_EQ(failureOf(small->writeAndWait([&] { return oversized; })), F::tooLarge);
        EXPECT_EQ(readAll(path()), "{\"revision\": 2}");
        EXPECT_EQ(entries(backups()), before);
    }
    QFile::remove(path());
    {
        const auto fresh = writer(std::nullopt);
        ASSERT_TRUE(fresh->writeAndWait([&] { return exact; }).ok());
        EXPECT_EQ(QFileInfo(path()).size(), StoredFile::sizeCap);
    }
    QFile::remove(path());
}

TEST_F(DocumentWriterTest, BackupNames)
{
    struct Case {
        const char* name;
        bool backup;
    };
    for (const Case& c : {Case{"12-2025-01-01T00-00-00Z-X.json", true}, Case{"+12-a.json", true},
                          Case{"--7--x.json", true}, Case{"18446744073709551615-x.json", true},
                          Case{"18446744073709551616-x.json", false}, Case{"12.json", false},
                          Case{"abc-12.json", false}, Case{"12-x.JSON", false}, Case{"1 2-x.json", false},
                          Case{"-.json", false}})
        EXPECT_EQ(DocumentWriter::isBackupFile(QString::fromLatin1(c.name)), c.backup) << c.name;
}

TEST_F(DocumentWriterTest, TwentyNewestBackupsAreKept)
{
    QDir().mkpath(backups());
    const qint64 base = 1'700'000'000;
    for (int i = 0; i < 21; ++i) {
        const QString name = backups() + QStringLiteral("/%1-2025-01-01T00-00-00Z-X.json").arg(i);
        writeAll(name, "{}");
        const struct timeval times[2] = {{time_t(base + i), 0}, {time_t(base + i), 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(name).constData(), times), 0);
    }
    writeAll(backups() + QStringLiteral("/notes.json"), "{}");
    writeAll(path(), "{\"revision\": 30}");
    const auto w = writer(QByteArray("{\"revision\": 30}"), 30);
    ASSERT_TRUE(w->writeAndWait(document(31)).ok());
    const QStringList names = entries(backups());
    EXPECT_EQ(names.size(), 21);  // 20 backups and notes.json
    EXPECT_TRUE(names.contains(QStringLiteral("notes.json")));
    EXPECT_FALSE(names.contains(QStringLiteral("0-2025-01-01T00-00-00Z-X.json")));
    EXPECT_FALSE(names.contains(QStringLiteral("1-2025-01-01T00-00-00Z-X.json")));
    EXPECT_TRUE(names.contains(QStringLiteral("2-2025-01-01T00-00-00Z-X.json")));
    EXPECT_EQ(std::count_if(names.cbegin(), names.cend(), [](const QString& n) { return n.startsWith(QLatin1String("30-")); }), 1);
}

TEST_F(DocumentWriterTest, RevisionIsReadBackFromWhatWasWritten)
{
    writeAll(path(), "{\"revision\": 7}");
    const auto w = writer(QByteArray("{\"revision\": 7}"), 7);
    ASSERT_TRUE(w->writeAndWait([] { return QByteArray("{\"text\": \"draft\"}"); }).ok());
    ASSERT_TRUE(w->writeAndWait([] { return QByteArray("{\"revision\": -3}"); }).ok());
    ASSERT_TRUE(w->writeAndWait(document(18)).ok());
    ASSERT_TRUE(w->writeAndWait(document(19)).ok());
    QStringList prefixes;
    for (const QString& name : entries(backups()))
        prefixes.append(name.section(QLatin1Char('-'), 0, 0));
    prefixes.sort();
    EXPECT_EQ(prefixes, (QStringList{"18", "7", "7", "7"}));
}

TEST_F(DocumentWriterTest, SymbolicLinksAreRefused)
{
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere.json"));
    writeAll(elsewhere, "{}");
    QDir().mkpath(QFileInfo(path()).absolutePath());
    ASSERT_TRUE(QFile::link(elsewhere, path()));
    EXPECT_EQ(failureOf(writer(std::nullopt)->writeAndWait(document(1))), F::notRegularFile);
    QFile::remove(path());

    QFile::remove(path() + QStringLiteral(".lock"));
    ASSERT_TRUE(QFile::link(elsewhere, path() + QStringLiteral(".lock")));
    const DocumentWriteResult result = writer(std::nullopt)->writeAndWait(document(1));
    ASSERT_FALSE(result.ok());
    EXPECT_THROW(std::rethrow_exception(result.error), std::system_error);
    EXPECT_EQ(readAll(elsewhere), "{}");
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(DocumentWriterTest, CompletionsArriveOnTheMainThreadInOrder)
{
    const auto w = writer(std::nullopt);
    QList<int> order;
    for (int i = 1; i <= 5; ++i) {
        w->write(document(i), [&order, i](const DocumentWriteResult& result) {
            EXPECT_TRUE(result.ok());
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            order.append(i);
        });
    }
    // A synchronous write runs after the queued ones.
    ASSERT_TRUE(w->writeAndWait(document(6)).ok());
    EXPECT_EQ(readAll(path()), "{\"revision\": 6}");
    ASSERT_TRUE(waitFor([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (QList<int>{1, 2, 3, 4, 5}));
}
