#include "core/StoredFile.h"
#include "ledgerscan/LedgerDataFile.h"
#include "ledgerscan/LedgerPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Waits for the kernel's coarse clock, which dates file changes, to leave the tick of the file's
// last change: only then is the file mapped.
void waitForNextTick(const QString& path)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    for (;;) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
            return;
    }
}

std::optional<StoredFile::Failure> storedFailureOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const StoredFile::Error& e) {
        return e.failure();
    }
    return std::nullopt;
}

} // namespace

// The ledger mapped, not copied: any write, replacement or cut afterwards counts as a change,
// and a cut never stops the process. A file changed in the current clock tick is read and
// compared byte for byte instead, with the same answers.
TEST(LedgerDataFileTest, AnyChangeAfterTheReadCounts)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/ledger.json";
    QByteArray content(3 * 4096 + 100, 'x');
    content.replace(0, 5, "{\"a\":");

    EXPECT_FALSE(LedgerDataFile::read(path, 1 << 20));
    ASSERT_EQ(storedFailureOf([&] {
                  QDir().mkpath(path + ".d");
                  LedgerDataFile::read(path + ".d", 1 << 20);
              }),
              StoredFile::Failure::notRegularFile);

    const struct {
        const char* name;
        std::function<void()> change; // none: unchanged
        std::optional<StoredFile::Failure> failure;
        bool sameBytes = false; // read into memory, the bytes alone count
    } cases[] = {
        {"unchanged", nullptr, std::nullopt},
        {"touched", [&] { ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0); },
         StoredFile::Failure::changedSinceRead, true},
        {"one byte written in place",
         [&] {
             const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "y", 1, 4096), 1);
             ::close(fd);
         },
         StoredFile::Failure::changedSinceRead},
        {"the same bytes renamed over it",
         [&] {
             writeBytes(path + ".new", content);
             ASSERT_EQ(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
         },
         StoredFile::Failure::changedSinceRead, true},
        {"removed", [&] { QFile::remove(path); }, StoredFile::Failure::changedSinceRead},
        {"a folder in its place",
         [&] {
             QFile::remove(path);
             QDir().mkpath(path);
         },
         StoredFile::Failure::notRegularFile},
    };
    for (const bool mapped : {true, false}) {
        for (const auto& c : cases) {
            QDir(path).removeRecursively();
            QFile::remove(path);
            writeBytes(path, content);
            if (mapped)
                waitForNextTick(path);
            std::optional<LedgerDataFile> file = LedgerDataFile::read(path, 1 << 20);
            ASSERT_TRUE(file) << c.name;
            if (mapped) {
                EXPECT_TRUE(file->isMapped()) << c.name;
            }
            EXPECT_EQ(file->bytes(), content) << c.name;
            if (c.change)
                c.change();
            const auto expected = file->isMapped() || !c.sameBytes ? c.failure : std::nullopt;
            EXPECT_EQ(storedFailureOf([&] { file->verifyUnchanged(path); }), expected) << c.name << " mapped " << mapped;
        }
    }

    // Cut short under the mapping: the lost pages read as zeros, and the file counts as changed.
    QDir(path).removeRecursively();
    writeBytes(path, content);
    waitForNextTick(path);
    std::optional<LedgerDataFile> file = LedgerDataFile::read(path, 1 << 20);
    ASSERT_TRUE(file && file->isMapped());
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 10), 0);
    EXPECT_EQ(file->bytes().at(content.size() - 1), '\0');
    EXPECT_EQ(file->bytes().at(4), ':');
    EXPECT_EQ(storedFailureOf([&] { file->verifyUnchanged(path); }), StoredFile::Failure::changedSinceRead);
    // A second file while one is mapped is read into memory.
    writeBytes(path + ".2", content);
    waitForNextTick(path + ".2");
    const std::optional<LedgerDataFile> second = LedgerDataFile::read(path + ".2", 1 << 20);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->isMapped());
    EXPECT_EQ(second->bytes(), content);
}
