#include "notes/AttachmentStore.h"

#include "notes/NoteJson.h"
#include "notes/WorkspaceFiles.h"

using namespace storetest;
using E = AttachmentImportError;

namespace {

class AttachmentStoreTest : public ::testing::Test {
protected:
    QString root() const { return m_dir.filePath(QStringLiteral("Workspace/Attachments")); }
    QString source(const QString& name, const QByteArray& bytes = "abc")
    {
        const QString path = m_dir.filePath(QStringLiteral("sources/") + name);
        writeAll(path, bytes);
        return path;
    }
    std::optional<E> failureOf(const QString& path, int existing = 0)
    {
        try {
            m_store.importFile(path, existing, QDateTime::currentDateTimeUtc());
        } catch (const AttachmentImportFailure& failure) {
            return failure.failure();
        }
        return std::nullopt;
    }

    QTemporaryDir m_dir;
    AttachmentStore m_store{m_dir.filePath(QStringLiteral("Workspace/Attachments"))};
};

} // namespace

TEST_F(AttachmentStoreTest, ImportCopiesIntoAPrivateFolderOfItsOwn)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    const NoteAttachment record = m_store.importFile(source(QStringLiteral("notes.txt"), "hello"), 9, now);
    EXPECT_EQ(record.filename, QStringLiteral("notes.txt"));
    EXPECT_EQ(record.contentType, QStringLiteral("text/plain"));
    EXPECT_EQ(record.byteCount, 5);
    EXPECT_EQ(record.createdAt, now);
    const QString folder = root() + QLatin1Char('/') + NoteJson::uuidText(record.id);
    EXPECT_EQ(m_store.filePath(record), folder + QStringLiteral("/notes.txt"));
    EXPECT_EQ(readAll(m_store.filePath(record)), "hello");
    EXPECT_EQ(modeOf(root()), 0700);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(m_store.filePath(record)), 0600);

    const NoteAttachment unknown = m_store.importFile(source(QStringLiteral("blob.zzqq"), QByteArray("\x01\x02\xff", 3)), 0, now);
    EXPECT_EQ(unknown.contentType, QStringLiteral("application/octet-stream"));
}

TEST_F(AttachmentStoreTest, RefusedImportsLeaveNothing)
{
    EXPECT_EQ(failureOf(m_dir.filePath(QStringLiteral("does-not-exist")), 10), E::tooMany);
    EXPECT_EQ(failureOf(m_dir.filePath(QStringLiteral("does-not-exist"))), E::notAFile);
    QDir().mkpath(m_dir.filePath(QStringLiteral("folder")));
    EXPECT_EQ(failureOf(m_dir.filePath(QStringLiteral("folder"))), E::notAFile);
    EXPECT_EQ(failureOf(QStringLiteral("relative.txt")), E::notAFile);
    const QString link = m_dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(source(QStringLiteral("target.txt")), link));
    EXPECT_EQ(failureOf(link), E::notAFile);

    const QString big = m_dir.filePath(QStringLiteral("sources/big.bin"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(AttachmentStore::byteLimit + 1));  // sparse
    }
    EXPECT_EQ(failureOf(big), E::tooLarge);
    EXPECT_FALSE(QFileInfo::exists(root()));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(AttachmentStore::byteLimit));
    }
    const NoteAttachment exact = m_store.importFile(big, 0, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(exact.byteCount, AttachmentStore::byteLimit);
}

TEST_F(AttachmentStoreTest, UnreadableSourceIsRefused)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString path = source(QStringLiteral("secret.txt"));
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    EXPECT_EQ(failureOf(path), E::unreadable);
}

TEST_F(AttachmentStoreTest, FileNamesAreCleaned)
{
    struct Case {
        const char* given;
        const char* cleaned;
    };
    for (const Case& c : {Case{"a/b:c.txt", "a-b-c.txt"}, Case{".env", "env"}, Case{"...", "Attachment"},
                          Case{" .hidden", ".hidden"}, Case{" ..", ".."}, Case{"  \n", "Attachment"},
                          Case{"report .pdf ", "report .pdf"}})
        EXPECT_EQ(sanitizedFilename(QString::fromUtf8(c.given)), QString::fromUtf8(c.cleaned)) << c.given;
    EXPECT_EQ(sanitizedFilename(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), QStringLiteral("a-b"));

    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(m_store.importFile(source(QStringLiteral("a:b.txt")), 0, now).filename, QStringLiteral("a-b.txt"));
    EXPECT_EQ(m_store.importFile(source(QStringLiteral(".env")), 0, now).filename, QStringLiteral("env"));
    EXPECT_EQ(m_store.importFile(source(QStringLiteral("...")), 0, now).filename, QStringLiteral("Attachment"));
    const NoteAttachment dot = m_store.importFile(source(QStringLiteral(" .")), 0, now);
    EXPECT_EQ(dot.filename, QStringLiteral("Attachment"));
    EXPECT_EQ(readAll(m_store.filePath(dot)), "abc");
}

TEST_F(AttachmentStoreTest, CleanUpKeepsWhatIsNamedOrInFlight)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const NoteAttachment kept = m_store.importFile(source(QStringLiteral("kept.txt")), 0, now);
    const NoteAttachment dropped = m_store.importFile(source(QStringLiteral("dropped.txt")), 0, now);
    const NoteAttachment inFlight = m_store.importFile(source(QStringLiteral("flight.txt")), 0, now);
    m_store.release(kept.id);
    m_store.release(dropped.id);
    const QString lower = root() + QLatin1Char('/') + NoteJson::uuidText(QUuid::createUuid()).toLower();
    QDir().mkpath(lower);
    writeAll(root() + QStringLiteral("/notes.txt"), "keep");
    QDir().mkpath(root() + QStringLiteral("/not-an-id"));
    // A link named like an attachment pointing at a folder elsewhere: the link goes, never the target.
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    writeAll(outside + QStringLiteral("/precious.txt"), "precious");
    ASSERT_TRUE(QFile::link(outside, root() + QLatin1Char('/') + NoteJson::uuidText(QUuid::createUuid())));

    m_store.removeUnreferenced({kept.id});
    QStringList expected{NoteJson::uuidText(kept.id), NoteJson::uuidText(inFlight.id), QStringLiteral("not-an-id"),
                         QStringLiteral("notes.txt")};
    expected.sort();
    EXPECT_EQ(entries(root()), expected);
    EXPECT_EQ(readAll(outside + QStringLiteral("/precious.txt")), "precious");

    m_store.release(inFlight.id);
    m_store.removeUnreferenced({});
    EXPECT_EQ(entries(root()), (QStringList{QStringLiteral("not-an-id"), QStringLiteral("notes.txt")}));
}
