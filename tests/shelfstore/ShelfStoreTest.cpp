#include "shelfstore/ShelfStore.h"

#include "core/StoredFile.h"
#include "support/AwaitTask.h"
#include "shelfstore/ShelfPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using Item = ShelfStore::Item;

const QDateTime kDate = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ShelfStoreTest : public ::testing::Test {
protected:
    QString root() const { return m_dir.filePath(QStringLiteral("Tray")); }
    QString index() const { return root() + QStringLiteral("/tray.json"); }

    QString source(const QString& name, const QByteArray& bytes)
    {
        const QString folder = m_dir.filePath(QStringLiteral("drops"));
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    void writeIndex(const QByteArray& bytes)
    {
        QDir().mkpath(root());
        QFile file(index());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // An index of n text items (their files need not exist for the count to matter).
    void writeItems(int n)
    {
        QList<Item> items;
        for (int i = 0; i < n; ++i)
            items.append(Item{QUuid::createUuid(), Item::Kind::text, QStringLiteral("t%1.txt").arg(i),
                              QStringLiteral("text %1").arg(i), kDate});
        writeIndex(ShelfStore::encode(items));
    }

    static QList<Item> addFiles(ShelfStore& store, const QStringList& paths)
    {
        return tvtest::await(store.addFiles(paths, kDate));
    }
    static QList<Item> addText(ShelfStore& store, const QString& text)
    {
        return tvtest::await(store.addText(text, kDate));
    }

    QTemporaryDir m_dir;
};

TEST_F(ShelfStoreTest, MissingIndexIsAnEmptyShelfAndTheFirstSaveCreatesItWithItsLock)
{
    ShelfStore store(root());
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_FALSE(store.loadError());
    EXPECT_FALSE(QFileInfo::exists(index()));

    const QList<Item> added = addText(store, QStringLiteral("  Remember the build flags\nsecond line  "));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].kind, Item::Kind::text);
    EXPECT_EQ(added[0].text, QStringLiteral("Remember the build flags\nsecond line"));
    EXPECT_EQ(added[0].filename, QStringLiteral("Remember the build flags.txt"));
    EXPECT_EQ(readAll(store.filePath(added[0])), QByteArray("Remember the build flags\nsecond line"));
    EXPECT_TRUE(QFileInfo::exists(index()));
    EXPECT_TRUE(QFileInfo::exists(index() + QStringLiteral(".lock")));
    EXPECT_EQ(QFileInfo(index()).permissions() & QFileDevice::ReadOther, 0);

    // Kept across restarts, in order.
    const QString file = source(QStringLiteral("shot.PNG"), "png bytes");
    ASSERT_EQ(addFiles(store, {file}).size(), 1);
    ShelfStore reopened(root());
    ASSERT_EQ(reopened.items().size(), 2);
    EXPECT_EQ(reopened.items(), store.items());
    EXPECT_EQ(reopened.items()[1].kind, Item::Kind::image);
    EXPECT_EQ(readAll(reopened.filePath(reopened.items()[1])), QByteArray("png bytes"));
}

TEST_F(ShelfStoreTest, AnUnreadableIndexIsRefusedWholeAndLeftUntouched)
{
    const QString id = QStringLiteral("6F1C2A34-1B2C-4D5E-8F90-0123456789AB");
    const auto entry = [&](const QString& fields) {
        return (QStringLiteral("[{\"id\":\"") + id + QStringLiteral("\",\"kind\":\"file\",\"filename\":\"a.txt\","
                                                                      "\"addedAt\":1.5},{") + fields + QStringLiteral("}]"))
            .toUtf8();
    };
    const QString good = QStringLiteral("\"id\":\"") + id + QStringLiteral("\",\"kind\":\"file\",\"addedAt\":2");
    const QList<QByteArray> cases{
        entry(good + QStringLiteral(",\"filename\":\"x/y\"")),
        entry(good + QStringLiteral(",\"filename\":\"..\"")),
        entry(good + QStringLiteral(",\"filename\":\"\"")),
        entry(good),  // no file name
        entry(QStringLiteral("\"id\":\"") + id + QStringLiteral("\",\"kind\":\"movie\",\"filename\":\"m\",\"addedAt\":2")),
        entry(QStringLiteral("\"id\":\"nope\",\"kind\":\"file\",\"filename\":\"m\",\"addedAt\":2")),
        entry(good + QStringLiteral(",\"filename\":\"m\",\"text\":7")),
        entry(QStringLiteral("\"id\":\"") + id + QStringLiteral("\",\"kind\":\"file\",\"filename\":\"m\",\"addedAt\":\"x\"")),
        QByteArray("{\"items\":[]}"),
        QByteArray("[{\"id\""),
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        writeIndex(bytes);
        QDir().mkpath(root() + QLatin1Char('/') + id);
        ShelfStore store(root());
        EXPECT_EQ(store.loadError(), ShelfStore::kLoadFailed);
        EXPECT_TRUE(store.items().isEmpty());
        EXPECT_TRUE(addText(store, QStringLiteral("note")).isEmpty());
        EXPECT_EQ(readAll(index()), bytes);
        EXPECT_TRUE(QFileInfo(root() + QLatin1Char('/') + id).isDir());
    }

    // Unknown keys are ignored; a good index reads after Retry.
    writeIndex(entry(good + QStringLiteral(",\"filename\":\"b.txt\",\"colour\":\"red\"")));
    ShelfStore store(root());
    EXPECT_FALSE(store.loadError());
    EXPECT_EQ(store.items().size(), 2);
    EXPECT_EQ(store.items()[0].addedAt, QDateTime::fromMSecsSinceEpoch(978'307'201'500, Qt::UTC));
}

TEST_F(ShelfStoreTest, AnOutsideChangeOrAHeldLockRefusesTheSaveAndKeepsTheFile)
{
    ShelfStore store(root());
    ASSERT_EQ(addText(store, QStringLiteral("first")).size(), 1);
    const QUuid first = store.items()[0].id;

    // Someone else rewrote the index.
    const QByteArray outside = ShelfStore::encode({});
    writeIndex(outside);
    const QString file = source(QStringLiteral("a.txt"), "a");
    // The copy of a refused item goes with it: no folder is left that nothing lists.
    const auto folders = [this] { return QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
    const QStringList only{first.toString(QUuid::WithoutBraces).toUpper()};
    ASSERT_EQ(folders(), only);
    EXPECT_TRUE(addFiles(store, {file}).isEmpty());
    EXPECT_EQ(store.saveError(), ShelfStore::kSaveFailed);
    EXPECT_EQ(readAll(index()), outside);
    EXPECT_EQ(folders(), only);
    store.remove(first);
    EXPECT_EQ(store.items().size(), 1);
    EXPECT_TRUE(QFileInfo(store.folderPath(first)).isDir());

    // Another holder has the lock.
    ShelfStore fresh(root());
    StoredFile::Lock held = StoredFile::lock(index());
    EXPECT_TRUE(addText(fresh, QStringLiteral("second")).isEmpty());
    EXPECT_EQ(fresh.saveError(), ShelfStore::kSaveFailed);
    EXPECT_EQ(readAll(index()), outside);
    EXPECT_EQ(folders(), only);
    held.release();
    EXPECT_EQ(addText(fresh, QStringLiteral("second")).size(), 1);
    EXPECT_FALSE(fresh.saveError());
}

TEST_F(ShelfStoreTest, ItemAndTextLimits)
{
    writeItems(195);
    ShelfStore store(root());
    QStringList files;
    for (int i = 0; i < 10; ++i)
        files.append(source(QStringLiteral("f%1.txt").arg(i), QByteArray::number(i)));
    const QList<Item> added = addFiles(store, files);
    ASSERT_EQ(added.size(), 5);
    EXPECT_EQ(added[4].filename, QStringLiteral("f4.txt"));
    EXPECT_EQ(store.items().size(), 200);
    EXPECT_TRUE(addText(store, QStringLiteral("one more")).isEmpty());
    EXPECT_EQ(store.saveError(), ShelfStore::kFull);

    ShelfStore::Item last = store.items().last();
    store.remove(last.id);
    EXPECT_FALSE(QFileInfo::exists(store.folderPath(last.id)));
    EXPECT_FALSE(store.saveError());

    const QString exact(int(ShelfStore::textByteLimit), QLatin1Char('x'));
    EXPECT_TRUE(addText(store, exact + QLatin1Char('y')).isEmpty());
    EXPECT_EQ(store.saveError(), ShelfStore::kTextTooLong);
    EXPECT_EQ(addText(store, exact).size(), 1);
    EXPECT_FALSE(store.saveError());
}

TEST_F(ShelfStoreTest, DuplicatesAndBlankTextAddNothingSilently)
{
    ShelfStore store(root());
    const QString report = source(QStringLiteral("report.pdf"), "pdf v1");
    const QList<Item> first = addFiles(store, {report, report});
    ASSERT_EQ(first.size(), 2);  // one drop is not compared with itself

    const QString shelfCopy = store.filePath(first[0]);
    const QString sameNameSameBytes = m_dir.filePath(QStringLiteral("elsewhere/report.pdf"));
    QDir().mkpath(QFileInfo(sameNameSameBytes).path());
    QFile::copy(report, sameNameSameBytes);
    const QString sameNameOtherBytes = m_dir.filePath(QStringLiteral("other/report.pdf"));
    QDir().mkpath(QFileInfo(sameNameOtherBytes).path());
    QFile out(sameNameOtherBytes);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("pdf v2");
    out.close();

    EXPECT_TRUE(addFiles(store, {shelfCopy, sameNameSameBytes}).isEmpty());
    EXPECT_EQ(addFiles(store, {sameNameOtherBytes}).size(), 1);

    ASSERT_EQ(addText(store, QStringLiteral("a thought")).size(), 1);
    EXPECT_TRUE(addText(store, QStringLiteral("\n  a thought \t")).isEmpty());
    EXPECT_TRUE(addText(store, QStringLiteral(" \n\t ")).isEmpty());
    EXPECT_FALSE(store.saveError());
    EXPECT_EQ(store.items().size(), 4);
    EXPECT_FALSE(store.isImporting());
}

TEST_F(ShelfStoreTest, FailedCopiesKeepTheOthersAndTheirMessage)
{
    ShelfStore store(root());
    const QString folder = m_dir.filePath(QStringLiteral("a folder"));
    QDir().mkpath(folder);
    const QString good = source(QStringLiteral("good.txt"), "good");
    const QList<Item> added = addFiles(store, {folder, good, m_dir.filePath(QStringLiteral("missing.txt"))});
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].filename, QStringLiteral("good.txt"));
    EXPECT_EQ(store.saveError(), ShelfStore::kCopyFailed);
    EXPECT_EQ(ShelfStore(root()).items().size(), 1);
}

TEST_F(ShelfStoreTest, ASecondAddWhileTheFirstCopiesAddsNothing)
{
    ShelfStore store(root());
    const QString file = source(QStringLiteral("big.bin"), QByteArray(1 << 20, 'b'));
    QCoro::Task<QList<Item>> first = store.addFiles({file}, kDate);
    EXPECT_TRUE(store.isImporting());
    EXPECT_TRUE(tvtest::await(store.addText(QStringLiteral("meanwhile"), kDate)).isEmpty());
    EXPECT_EQ(tvtest::await(std::move(first)).size(), 1);
    EXPECT_FALSE(store.isImporting());
    EXPECT_EQ(store.items().size(), 1);
}

TEST_F(ShelfStoreTest, CopyNamesThatCannotBeStoredBecomeAttachment)
{
    ShelfStore store(root());
    const QString dots = source(QStringLiteral(" .."), "dots");
    const QList<Item> added = addFiles(store, {dots});
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].filename, QStringLiteral("Attachment"));
    ShelfStore reopened(root());
    EXPECT_FALSE(reopened.loadError());
    EXPECT_EQ(readAll(reopened.filePath(reopened.items()[0])), QByteArray("dots"));
}

TEST_F(ShelfStoreTest, PayloadLookupAndRemovalByPath)
{
    ShelfStore store(root());
    const QString a = source(QStringLiteral("a.txt"), "a");
    const QString b = source(QStringLiteral("b.txt"), "b");
    ASSERT_EQ(tvtest::await(store.add(DroppedPayload::files({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}), kDate)).size(), 2);
    const Item first = store.items()[0];
    // Filing hands on the shelf's copy, not the source; a text item its text.
    EXPECT_EQ(store.payload(first), DroppedPayload::files({QUrl::fromLocalFile(store.filePath(first))}));
    const QList<Item> text = tvtest::await(store.add(DroppedPayload::text(QStringLiteral(" jot ")), kDate));
    ASSERT_EQ(text.size(), 1);
    EXPECT_EQ(store.payload(text[0]), DroppedPayload::text(QStringLiteral("jot")));
    store.remove(text[0].id);
    EXPECT_EQ(store.item(store.filePath(first) + QStringLiteral("/../a.txt")), first);
    EXPECT_FALSE(store.item(a));  // the source is not the shelf's copy

    // A linked item folder is unlinked, never entered.
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QFile keep(outside + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    const Item second = store.items()[1];
    QDir(store.folderPath(second.id)).removeRecursively();
    ASSERT_TRUE(QFile::link(outside, store.folderPath(second.id)));

    store.removeItems({store.filePath(first), store.filePath(second), a});
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(store.folderPath(first.id)));
    EXPECT_FALSE(QFileInfo(store.folderPath(second.id)).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}

} // namespace
