#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(FilesTest, AtomicWriteReplacesWithAPrivateFileAndLeavesNoTemporary)
{
    for (const platform::WriteSync sync : {platform::WriteSync::beforeRename, platform::WriteSync::skipped}) {
        SCOPED_TRACE(int(sync));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ledger.json"));
        const QByteArrayView one("one");
        const QByteArrayView two[] = {"t", "", "wo"};
        platform::writeFileAtomically(path, std::span(&one, 1), 0600, sync);
        platform::writeFileAtomically(path, two, 0600, sync);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("two"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ledger.json")});
        EXPECT_THROW(platform::writeFileAtomically(dir.filePath(QStringLiteral("missing/x.json")), std::span(&one, 1), 0600, sync),
                     std::system_error);
    }
}

TEST(FilesTest, RemoveTreeUnlinksLinksWithoutEnteringThem)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile keep(outside + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    const QString staged = dir.filePath(QStringLiteral("drops/abc"));
    ASSERT_TRUE(QDir().mkpath(staged + QStringLiteral("/sub")));
    ASSERT_TRUE(QFile::link(outside, staged + QStringLiteral("/sub/link")));
    EXPECT_TRUE(platform::removeTree(dir.filePath(QStringLiteral("drops"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("drops"))));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(platform::removeTree(dir.filePath(QStringLiteral("never-there"))));
}
