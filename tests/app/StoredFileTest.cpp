#include "app/core/BoundedFile.h"
#include "app/core/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using StoredFileTest = TempFolderTest<StoredFile::Error>;

using F = StoredFile::Failure;

} // namespace

TEST_F(StoredFileTest, ReadGivesNoneForAMissingFileAndRefusesOtherItems)
{
    EXPECT_EQ(StoredFile::read(m_dir.filePath(QStringLiteral("missing.json"))), std::nullopt);
    const QString file = write(QStringLiteral("a.json"), "{}");
    EXPECT_EQ(StoredFile::read(file), std::optional<QByteArray>("{}"));
    const QString link = m_dir.filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(failureOf([&] { StoredFile::read(link); }), F::notRegularFile);
    EXPECT_EQ(failureOf([&] { StoredFile::read(m_dir.path()); }), F::notRegularFile);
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
    EXPECT_EQ(failureOf([&] { StoredFile::verifyUnchanged(path, std::nullopt); }), F::changedSinceRead);
    EXPECT_NO_THROW(StoredFile::verifyUnchanged(path, QByteArray("{\"a\":1}")));
    EXPECT_EQ(failureOf([&] { StoredFile::verifyUnchanged(path, QByteArray("{\"a\":2}")); }), F::changedSinceRead);
    QFile::remove(path);
    EXPECT_EQ(failureOf([&] { StoredFile::verifyUnchanged(path, QByteArray("{\"a\":1}")); }), F::changedSinceRead);
}

TEST_F(StoredFileTest, BackupsInTheSameSecondGetDifferentPrivateNames)
{
    const QString source = write(QStringLiteral("ledger.json"), "{\"v\":1}");
    const QString folder = m_dir.filePath(QStringLiteral("Ledger/Backups"));
    const QString first = StoredFile::backup(source, folder, QStringLiteral("ledger"));
    const QString second = StoredFile::backup(source, folder, QStringLiteral("ledger"));
    EXPECT_NE(first, second);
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

TEST(StoredFile, SafeNames)
{
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                               QStringLiteral("/"), QString(QStringLiteral("nul") + QChar(0) + QStringLiteral("x"))})
        EXPECT_FALSE(StoredFile::isSafeName(bad)) << bad.toStdString();
    for (const QString& good : {QStringLiteral("..."), QStringLiteral(".hidden"), QStringLiteral("with space.png"),
                                QStringLiteral("naïve.txt")})
        EXPECT_TRUE(StoredFile::isSafeName(good)) << good.toStdString();
}
