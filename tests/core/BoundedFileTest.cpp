#include "core/BoundedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using BoundedFileTest = TempFolderTest<BoundedFile::Error>;

using F = BoundedFile::Failure;

} // namespace

TEST_F(BoundedFileTest, ReadsUpToTheLimitExactly)
{
    const QString path = write(QStringLiteral("ten"), "0123456789");
    EXPECT_EQ(BoundedFile::read(path, 10), QByteArray("0123456789"));
    EXPECT_EQ(failureOf([&] { BoundedFile::read(path, 9); }), F::tooLarge);
    EXPECT_EQ(BoundedFile::read(write(QStringLiteral("empty"), {}), 0), QByteArray());

    // Larger than one chunk, exactly at the limit.
    const QByteArray big(int(BoundedFile::chunkSize * 3 + 7), 'x');
    EXPECT_EQ(BoundedFile::read(write(QStringLiteral("big"), big), big.size()), big);
}

TEST_F(BoundedFileTest, RefusesLinksFolderFifosAndRelativePaths)
{
    const QString target = write(QStringLiteral("target"), "data");
    const QString link = m_dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(failureOf([&] { BoundedFile::read(link, 100); }), F::unreadable);
    EXPECT_EQ(failureOf([&] { BoundedFile::read(m_dir.path(), 100); }), F::notRegularFile);
    const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(failureOf([&] { BoundedFile::read(fifo, 100); }), F::notRegularFile);   // and does not block
    EXPECT_EQ(failureOf([&] { BoundedFile::read(QStringLiteral("relative/file"), 100); }), F::notRegularFile);
    EXPECT_EQ(failureOf([&] { BoundedFile::read(QString(), 100); }), F::notRegularFile);
    EXPECT_EQ(failureOf([&] { BoundedFile::read(m_dir.filePath(QStringLiteral("missing")), 100); }), F::unreadable);
}

TEST_F(BoundedFileTest, AFileThatGrowsPastTheLimitWhileReadIsTooLarge)
{
    // /proc files report size 0 and then deliver more: the read itself must stop.
    EXPECT_EQ(failureOf([&] { BoundedFile::read(QStringLiteral("/proc/self/status"), 16); }), F::tooLarge);
}

TEST_F(BoundedFileTest, OpenGivesSizeAndReads)
{
    const QString path = write(QStringLiteral("abc"), "abcdef");
    BoundedFile::Handle handle = BoundedFile::open(path, 6);
    EXPECT_EQ(handle.size(), 6);
    EXPECT_EQ(handle.readAt(2, 3), QByteArray("cde"));
    EXPECT_EQ(handle.read(100), QByteArray("abcdef"));
    EXPECT_EQ(handle.read(100), QByteArray());
    auto file = handle.toFile();
    ASSERT_TRUE(file);
    EXPECT_FALSE(handle.isOpen());
}

TEST_F(BoundedFileTest, CopyCreatesAPrivateFileAndReturnsItsLength)
{
    const QByteArray data(int(BoundedFile::chunkSize + 10), 'q');
    const QString source = write(QStringLiteral("source"), data);
    const QString destination = m_dir.filePath(QStringLiteral("copy"));
    EXPECT_EQ(BoundedFile::copy(source, destination, data.size()), data.size());
    QFile copy(destination);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), data);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(BoundedFileTest, CopyNeverOverwritesAndLeavesNothingBehindOnFailure)
{
    const QString source = write(QStringLiteral("source"), "new");
    const QString existing = write(QStringLiteral("existing"), "keep me");
    EXPECT_EQ(failureOf([&] { BoundedFile::copy(source, existing, 100); }), F::unreadable);
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));

    // A link at the destination is not followed either.
    const QString link = m_dir.filePath(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("nowhere")), link));
    EXPECT_EQ(failureOf([&] { BoundedFile::copy(source, link, 100); }), F::unreadable);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("nowhere"))));

    // Fails mid-way (the source grows past the limit): the partial copy is removed.
    const QString partial = m_dir.filePath(QStringLiteral("partial"));
    EXPECT_EQ(failureOf([&] { BoundedFile::copy(QStringLiteral("/proc/self/status"), partial, 16); }), F::tooLarge);
    EXPECT_FALSE(QFileInfo::exists(partial));

    // A source over the limit fails before anything is created.
    EXPECT_EQ(failureOf([&] { BoundedFile::copy(source, partial, 2); }), F::tooLarge);
    EXPECT_FALSE(QFileInfo::exists(partial));
}
