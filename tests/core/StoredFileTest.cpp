#include "core/BoundedFile.h"
#include "core/StoredFile.h"
#include "platform/Clock.h"
#include "platform/testing/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace {

using StoredFileTest = TempFolderTest<StoredFile::Error>;

using StoredFailure = StoredFile::Failure;

unsigned modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

int errnoOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

// Sets a file's modification time to `seconds` after the epoch.
void setModified(const QString& path, qint64 seconds)
{
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// What another process gets when it asks for the lock on path: 0 taken, 1 busy, 2 other.
int lockInAnotherProcess(const QString& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 2;
        try {
            StoredFile::Lock lock = StoredFile::lock(path);
            code = lock.isHeld() ? 0 : 2;
        } catch (const StoredFile::Error& e) {
            code = e.failure() == StoredFailure::busy ? 1 : 2;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(StoredFileTest, ReadGivesNoneForAMissingFileAndRefusesOtherItems)
{
    EXPECT_EQ(StoredFile::read(m_dir.filePath(QStringLiteral("missing.json"))), std::nullopt);
    const QString file = write(QStringLiteral("a.json"), "{}");
    const std::optional<QByteArray> bytes = StoredFile::read(file);
    EXPECT_EQ(bytes, std::optional<QByteArray>("{}"));
    // Room left for a parser that reads past the end.
    EXPECT_GE(bytes->capacity() - bytes->size(), StoredFile::readPadding);
    const QString link = m_dir.filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(failureOf([&] { StoredFile::read(link); }), StoredFailure::notRegularFile);
    EXPECT_EQ(failureOf([&] { StoredFile::read(m_dir.path()); }), StoredFailure::notRegularFile);
}

TEST_F(StoredFileTest, OneByteOverTheCapIsTooLarge)
{
    const QString path = m_dir.filePath(QStringLiteral("huge.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(StoredFile::sizeCap + 1));   // sparse: nothing is written
    file.close();
    try {
        StoredFile::read(path);
        ADD_FAILURE() << "expected tooLarge";
    } catch (const BoundedFile::Error& e) {
        EXPECT_EQ(e.failure(), BoundedFile::Failure::tooLarge);
    }
}

TEST_F(StoredFileTest, VerifyUnchangedComparesAbsenceAndBytes)
{
    const QString path = m_dir.filePath(QStringLiteral("doc.json"));
    EXPECT_NO_THROW(StoredFile::verifyUnchanged(path, std::nullopt));
    write(QStringLiteral("doc.json"), "{\"a\":1}");
    EXPECT_EQ(failureOf([&] { StoredFile::verifyUnchanged(path, std::nullopt); }), StoredFailure::changedSinceRead);
    EXPECT_NO_THROW(StoredFile::verifyUnchanged(path, QByteArray("{\"a\":1}")));
    EXPECT_EQ(failureOf([&] { StoredFile::verifyUnchanged(path, QByteArray("{\"a\":2}")); }), StoredFailure::changedSinceRead);
    QFile::remove(path);
    EXPECT_EQ(failureOf([&] { StoredFile::verifyUnchanged(path, QByteArray("{\"a\":1}")); }), StoredFailure::changedSinceRead);

    // Compared piece by piece: a difference in the last byte of a file of several pieces counts.
    QByteArray big(int(BoundedFile::chunkSize * 3 + 5), 'x');
    write(QStringLiteral("doc.json"), big);
    EXPECT_NO_THROW(StoredFile::verifyUnchanged(path, big));
    big[big.size() - 1] = 'y';
    EXPECT_EQ(failureOf([&] { StoredFile::verifyUnchanged(path, big); }), StoredFailure::changedSinceRead);
    EXPECT_EQ(failureOf([&] { StoredFile::verifyUnchanged(path, big.left(big.size() - 1)); }), StoredFailure::changedSinceRead);

    const QString link = m_dir.filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(failureOf([&] { StoredFile::verifyUnchanged(link, std::nullopt); }), StoredFailure::notRegularFile);
}

TEST_F(StoredFileTest, BackupsAreNamedByTheClockInUtcAndDifferInTheSameSecond)
{
    const QString source = write(QStringLiteral("ledger.json"), "{\"v\":1}");
    const QString folder = m_dir.filePath(QStringLiteral("Ledger/Backups"));
    // A clock two hours east of UTC, its milliseconds dropped from the name.
    const platform::ManualClock clock(QDateTime(QDate(2031, 4, 5), QTime(1, 7, 8, 900), Qt::OffsetFromUTC, 7200));
    const QString first = StoredFile::backup(source, folder, QStringLiteral("ledger"), clock);
    const QString second = StoredFile::backup(source, folder, QStringLiteral("ledger"), clock);
    EXPECT_NE(first, second);
    for (const QString& path : {first, second})
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QLatin1String("ledger-2031-04-04T23-07-08Z-"))) << path.toStdString();
    const QRegularExpression name(
        QStringLiteral("^ledger-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.json$"));
    for (const QString& path : {first, second}) {
        const QString fileName = QFileInfo(path).fileName();
        EXPECT_TRUE(name.match(fileName).hasMatch()) << fileName.toStdString();
        EXPECT_FALSE(fileName.contains(QLatin1Char(':')));
        EXPECT_EQ(StoredFile::read(path), std::optional<QByteArray>("{\"v\":1}"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST(StoredFileNamesTest, SafeNames)
{
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                               QStringLiteral("/"), QString(QStringLiteral("nul") + QChar(0) + QStringLiteral("x"))})
        EXPECT_FALSE(StoredFile::isSafeName(bad)) << bad.toStdString();
    for (const QString& good : {QStringLiteral("..."), QStringLiteral(".hidden"), QStringLiteral("with space.png"),
                                QStringLiteral("naïve.txt")})
        EXPECT_TRUE(StoredFile::isSafeName(good)) << good.toStdString();
}

TEST_F(StoredFileTest, PrivateFoldersAreCreatedPrivateAndRefusedWhenNotOurs)
{
    const QString nested = m_dir.filePath(QStringLiteral("a/b/c"));
    const mode_t umask = ::umask(0077 | 0200);  // a umask that would leave the folders unwritable
    StoredFile::ensureFolder(nested);
    ::umask(umask);
    EXPECT_EQ(modeOf(nested), 0700u);
    EXPECT_EQ(modeOf(m_dir.filePath(QStringLiteral("a"))), 0700u);

    // A folder that was already there (a home, a shared group folder) keeps its mode.
    for (const mode_t mode : {mode_t(0755), mode_t(02775)}) {
        ASSERT_EQ(::chmod(QFile::encodeName(nested).constData(), mode), 0);
        StoredFile::ensureFolderOf(nested + QStringLiteral("/ledger.json"));
        EXPECT_EQ(modeOf(nested), unsigned(mode));
    }

    // A link to a folder of ours, and a file where the folder should be, are both refused.
    const QString link = m_dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(nested, link));
    EXPECT_EQ(errnoOf([&] { StoredFile::ensureFolder(link); }), ENOTDIR);
    const QString file = write(QStringLiteral("file"), "x");
    EXPECT_EQ(errnoOf([&] { StoredFile::ensureFolder(file); }), ENOTDIR);
    EXPECT_NE(errnoOf([&] { StoredFile::ensureFolder(QStringLiteral("relative/folder")); }), 0);
}

TEST_F(StoredFileTest, TheLockKeepsOtherProcessesOutUntilReleased)
{
    const QString path = m_dir.filePath(QStringLiteral("document.json"));
    {
        StoredFile::Lock held = StoredFile::lock(path);
        EXPECT_TRUE(held.isHeld());
        EXPECT_EQ(modeOf(StoredFile::lockPath(path)), 0600u);
        EXPECT_EQ(lockInAnotherProcess(path), 1);
        // A second holder in this process is kept out as well.
        EXPECT_EQ(failureOf([&] { StoredFile::lock(path); }), StoredFailure::busy);

        StoredFile::Lock moved = std::move(held);
        EXPECT_FALSE(held.isHeld());
        EXPECT_EQ(lockInAnotherProcess(path), 1);
    }
    EXPECT_EQ(lockInAnotherProcess(path), 0);
    EXPECT_TRUE(QFileInfo::exists(StoredFile::lockPath(path)));  // the lock file stays

    // A link in place of the lock file is never followed.
    const QString other = m_dir.filePath(QStringLiteral("other.json"));
    ASSERT_TRUE(QFile::link(write(QStringLiteral("target"), {}), StoredFile::lockPath(other)));
    EXPECT_EQ(errnoOf([&] { StoredFile::lock(other); }), ELOOP);
}

TEST_F(StoredFileTest, WritesAreAtomicAndPrivate)
{
    const QString path = m_dir.filePath(QStringLiteral("state.json"));
    StoredFile::write(path, "one");
    StoredFile::write(path, "two");
    EXPECT_EQ(StoredFile::read(path), std::optional<QByteArray>("two"));
    EXPECT_EQ(modeOf(path), 0600u);
    const QString script = m_dir.filePath(QStringLiteral("sign-in.command"));
    StoredFile::write(script, "#!/bin/sh\n", 0700);
    EXPECT_EQ(modeOf(script), 0700u);

    // A link at the path is replaced by the file, and what it pointed at is left alone.
    const QString target = write(QStringLiteral("target.json"), "theirs");
    const QString link = m_dir.filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(target, link));
    StoredFile::write(link, "ours");
    EXPECT_EQ(StoredFile::read(link), std::optional<QByteArray>("ours"));
    EXPECT_EQ(StoredFile::read(target), std::optional<QByteArray>("theirs"));
    EXPECT_NE(errnoOf([&] { StoredFile::write(m_dir.filePath(QStringLiteral("missing/x.json")), "x"); }), 0);
}

TEST_F(StoredFileTest, ReplaceBacksUpTheOldVersionAndKeepsTheNewest)
{
    const QString path = m_dir.filePath(QStringLiteral("Workspace/document.json"));
    StoredFile::ensureFolderOf(path);
    StoredFile::Backups backups;
    backups.folder = m_dir.filePath(QStringLiteral("Workspace/Backups"));
    backups.isBackup = [](const QString& name) { return name.endsWith(QLatin1String(".json")); };
    backups.keep = 2;
    const platform::ManualClock clock;
    backups.clock = &clock;

    // Nothing to back up the first time.
    backups.prefix = QStringLiteral("0");
    StoredFile::replace(path, "v0", backups);
    EXPECT_FALSE(QFileInfo::exists(backups.folder));

    for (int version = 1; version <= 4; ++version) {
        backups.prefix = QString::number(version - 1);
        // A version someone made readable to others is kept private all the same.
        if (version == 2) {
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        StoredFile::replace(path, "v" + QByteArray::number(version), backups);
        // The replaced version is kept as it was, under a second name of its own inode.
        const QStringList made = QDir(backups.folder).entryList({backups.prefix + QStringLiteral("-*")}, QDir::Files);
        ASSERT_EQ(made.size(), 1);
        struct stat kept {};
        ASSERT_EQ(::stat(QFile::encodeName(backups.folder + QLatin1Char('/') + made[0]).constData(), &kept), 0);
        EXPECT_EQ(kept.st_ino, before.st_ino);
        EXPECT_EQ(kept.st_mode & 07777, 0600u);
        // Ages a second apart, the newest last, whatever the clock's resolution.
        for (const QString& name : QDir(backups.folder).entryList({backups.prefix + QStringLiteral("-*")}, QDir::Files))
            setModified(backups.folder + QLatin1Char('/') + name, 1'000'000 + version);
    }
    EXPECT_EQ(StoredFile::read(path), std::optional<QByteArray>("v4"));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(backups.folder), 0700u);
    QStringList kept = QDir(backups.folder).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_TRUE(kept[0].startsWith(QLatin1String("2-")));
    EXPECT_TRUE(kept[1].startsWith(QLatin1String("3-")));
    EXPECT_EQ(StoredFile::read(backups.folder + QLatin1Char('/') + kept[1]), std::optional<QByteArray>("v3"));

    // A failed backup leaves the file as it was.
    ASSERT_TRUE(QDir(backups.folder).removeRecursively());
    write(QStringLiteral("Workspace/Backups"), "a file where the folder goes");
    EXPECT_NE(errnoOf([&] { StoredFile::replace(path, "v5", backups); }), 0);
    EXPECT_EQ(StoredFile::read(path), std::optional<QByteArray>("v4"));
    // So do backups with nothing to date them.
    backups.clock = nullptr;
    EXPECT_THROW(StoredFile::replace(path, "v5", backups), std::invalid_argument);
    EXPECT_EQ(StoredFile::read(path), std::optional<QByteArray>("v4"));
}

TEST_F(StoredFileTest, PruningGoesByAgeAndLeavesOtherFilesAlone)
{
    StoredFile::Backups backups;
    backups.folder = m_dir.path();
    backups.isBackup = [](const QString& name) { return name.startsWith(QLatin1String("ledger-")); };
    backups.keep = 2;
    // Name order and age order disagree; the unreadable-age case cannot be staged, the rest can.
    const QList<QPair<QString, qint64>> files{{"ledger-a.json", 40}, {"ledger-b.json", 10}, {"ledger-c.json", 30},
                                              {"ledger-d.json", 20}, {"notes.txt", 1}, {".ledger-hidden", 5}};
    for (const auto& [name, age] : files)
        setModified(write(name, "x"), age);
    StoredFile::pruneBackups(backups);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".ledger-hidden", "ledger-a.json", "ledger-c.json", "notes.txt"}));

    backups.folder = m_dir.filePath(QStringLiteral("missing"));
    EXPECT_NO_THROW(StoredFile::pruneBackups(backups));
    backups.folder = m_dir.path();
    backups.isBackup = nullptr;  // nothing counts as a backup
    backups.keep = 0;
    StoredFile::pruneBackups(backups);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST_F(StoredFileTest, LeftoverTemporariesOfThisFileAreRemoved)
{
    for (const char* name : {"ledger.json", "ledger.json.tmp-a1B2c3", "other.json.tmp-a1B2c3", "ledger.json.lock"})
        write(QString::fromLatin1(name), "x");
    StoredFile::removeTemporaries(m_dir.filePath(QStringLiteral("ledger.json")));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files),
              (QStringList{"ledger.json", "ledger.json.lock", "other.json.tmp-a1B2c3"}));

    // A name is a name, not a pattern: "l[e]dger.json" has no say over "ledger.json"'s files.
    write(QStringLiteral("ledger.json.tmp-d4E5f6"), "x");
    write(QStringLiteral("l[e]dger.json.tmp-d4E5f6"), "x");
    StoredFile::removeTemporaries(m_dir.filePath(QStringLiteral("l[e]dger.json")));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files),
              (QStringList{"ledger.json", "ledger.json.lock", "ledger.json.tmp-d4E5f6", "other.json.tmp-a1B2c3"}));
}
