#include "app/DropRouting.h"
#include "app/ShelfWiring.h"

#include "catalog/ProjectCatalog.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/OverlayWindows.h"
#include "platform/Timers.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/RecordingOverlayWindows.h"
#include "shelfstore/ShelfStore.h"
#include "shelf/ShelfViewModel.h"
#include "support/AwaitTask.h"
#include "notes/AttachmentStore.h"
#include "notes/WorkspaceStore.h"
#include "support/WaitFor.h"
#include "notch/NotchPrinters.h"
#include "shelfstore/ShelfPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace {

ProviderSnapshot snapshot(const QString& id, const QString& name, ProviderGlyph glyph)
{
    ProviderSnapshot s;
    s.id = id;
    s.displayName = name;
    s.glyph = glyph;
    return s;
}

// The shelf wired to a real notch, shelf store, notes store and catalog in a temporary folder.
class DropRoutingTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::ManualTimerSource timers;
    std::shared_ptr<platform::ManualClock> sharedClock = std::make_shared<platform::ManualClock>();
    platform::ManualClock& clock = *sharedClock;
    platform::FakeDesktopSettings desktop;
    platform::RecordingOverlayWindows overlay;
    NotchWindowController notch{{overlay, timers, clock, desktop, [] { return QPoint(-1000, -1000); }, {}}};
    WorkspaceStore workspace{dir.filePath(QStringLiteral("Workspace")), timers, sharedClock};
    AttachmentStore attachments{dir.filePath(QStringLiteral("Workspace/Attachments"))};
    ProjectCatalog catalog{QList<ProjectCatalog::HistorySource>{}, timers};
    ShelfWiring shelf{{clock, timers, overlay, desktop, notch, nullptr, dir.filePath(QStringLiteral("Tray"))}};
    int sounds = 0;
    ProviderSnapshot claude = snapshot(QStringLiteral("claude"), QStringLiteral("Claude"), ProviderGlyph::Claude);

    QString staging() const { return dir.filePath(QStringLiteral("staging")); }

    void SetUp() override
    {
        notch.model()->setSnapshots({claude});
        shelf.setPlaySound([this] { ++sounds; });
        shelf.routing().setStagingFolderForTests([this]() -> std::optional<QString> {
            return staging() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        });
    }

    QString file(const QString& name, const QByteArray& bytes = "bytes")
    {
        const QString path = dir.filePath(QStringLiteral("drops/") + name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    static std::unique_ptr<QMimeData> files(const QStringList& paths)
    {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls.append(QUrl::fromLocalFile(p));
        mime->setUrls(urls);
        return mime;
    }
    static std::unique_ptr<QMimeData> text(const QString& t)
    {
        auto mime = std::make_unique<QMimeData>();
        mime->setText(t);
        return mime;
    }

    std::optional<NotchMoment> moment() const { return notch.model()->moment(); }
    bool settled() { return waitFor([this] { return shelf.pendingDropCount() == 0; }); }
    bool noStagingLeft() const { return QDir(staging()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
};

TEST_F(DropRoutingTest, DropsOnTheBadgeAndThePanelStayOnTheShelf)
{
    const auto two = files({file(QStringLiteral("a.txt")), file(QStringLiteral("b.txt"))});
    EXPECT_TRUE(notch.onDropOnShelf(two.get()));
    // Counted from the moment the drop was accepted, so a quit meanwhile asks first.
    EXPECT_EQ(shelf.pendingDropCount(), 1);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(moment());
    EXPECT_EQ(moment()->title, DropRouting::kShelved);
    EXPECT_EQ(moment()->detail, QStringLiteral("2 items"));
    EXPECT_EQ(sounds, 1);
    EXPECT_TRUE(noStagingLeft());
    EXPECT_EQ(notch.model()->shelfItems().size(), 2);  // the badge's count
    EXPECT_EQ(shelf.model().items().size(), 2);

    // Kept across restarts.
    EXPECT_EQ(ShelfStore(shelf.store().root()).items(), shelf.store().items());

    // On the panel: the same moment without the sound.
    tvtest::await(shelf.routing().shelveFromPanel(DroppedPayload::files({QUrl::fromLocalFile(file(QStringLiteral("c.txt")))})));
    EXPECT_EQ(moment()->detail, QStringLiteral("c.txt"));
    EXPECT_EQ(sounds, 1);

    // A shelf that cannot save says so.
    QFile index(shelf.store().index());
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write("[]");
    index.close();
    tvtest::await(shelf.routing().shelveFromPanel(DroppedPayload::text(QStringLiteral("note"))));
    EXPECT_EQ(moment()->title, DropRouting::kShelfFailed);
}

TEST_F(DropRoutingTest, RingDropsAreRefusedWithoutACatalogAndFiledWithOne)
{
    const auto drop = text(QStringLiteral("\n  first line of the note  \nsecond"));
    EXPECT_FALSE(notch.onDropOnRing(claude, drop.get()));
    EXPECT_EQ(shelf.pendingDropCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(staging()));

    shelf.setCatalog(&catalog);
    shelf.setNotes(&workspace, &attachments);
    EXPECT_EQ(notch.dropDestinationProvider(claude.id), QStringLiteral("Claude"));
    EXPECT_TRUE(notch.onDropOnRing(claude, drop.get()));
    EXPECT_EQ(shelf.pendingDropCount(), 1);
    ASSERT_TRUE(settled());
    ASSERT_EQ(workspace.notes().size(), 1);
    EXPECT_EQ(workspace.notes()[0].text, QStringLiteral("first line of the note  \nsecond").trimmed());
    EXPECT_EQ(moment()->title, QStringLiteral("Filed in Claude"));
    EXPECT_EQ(moment()->detail, QStringLiteral("first line of the note"));
    EXPECT_EQ(moment()->mark, NotchMoment::Mark::provider(ProviderGlyph::Claude));
    EXPECT_EQ(sounds, 1);

    // Nothing readable: said so with the ring's glyph.
    QMimeData nothing;
    nothing.setText(QStringLiteral(""));
    EXPECT_TRUE(notch.onDropOnRing(claude, &nothing));
    ASSERT_TRUE(settled());
    EXPECT_EQ(moment()->title, DropRouting::kNothingToFile);
    EXPECT_EQ(moment()->detail, DropRouting::kNothingToFileDetail);
    EXPECT_TRUE(noStagingLeft());
}

TEST_F(DropRoutingTest, ShelfItemsDroppedOnARowAreFiledAndLeaveTheShelf)
{
    shelf.setCatalog(&catalog);
    shelf.setNotes(&workspace, &attachments);
    const QList<ShelfStore::Item> kept = tvtest::await(shelf.store().addFiles(
        {file(QStringLiteral("one.txt")), file(QStringLiteral("two.txt")), file(QStringLiteral("three.txt"))}, clock.now()));
    ASSERT_EQ(kept.size(), 3);
    QStringList copies;
    for (const ShelfStore::Item& item : kept)
        copies.append(shelf.store().filePath(item));

    AgentSession session;
    session.id = QStringLiteral("claude.1");
    session.name = QStringLiteral("Refactor the parser");
    session.threadID = QStringLiteral("t-1");
    session.projectPath = QStringLiteral("/work/alpha/");
    const auto drop = files(copies);
    EXPECT_TRUE(notch.onDropOnThread(claude, session, drop.get()));
    ASSERT_TRUE(settled());
    ASSERT_EQ(workspace.notes().size(), 1);
    const Note note = workspace.notes()[0];
    EXPECT_EQ(note.threadID, QStringLiteral("t-1"));
    EXPECT_EQ(note.threadName, QStringLiteral("Refactor the parser"));  // unknown to the catalog: the session's name
    EXPECT_EQ(note.projectPath, QStringLiteral("/work/alpha"));
    EXPECT_EQ(note.attachments.size(), 3);
    EXPECT_EQ(moment()->detail, QStringLiteral("3 files"));
    EXPECT_TRUE(shelf.store().items().isEmpty());
}

TEST_F(DropRoutingTest, FilingFromTheShelfMenu)
{
    const QList<ShelfStore::Item> kept =
        tvtest::await(shelf.store().addText(QStringLiteral("remember the flags"), clock.now()));
    ASSERT_EQ(kept.size(), 1);
    NoteScope scope;
    scope.providerID = QStringLiteral("claude");
    scope.providerName = QStringLiteral("Claude");

    // Without the notes nothing happens and the item stays.
    ASSERT_TRUE(shelf.model().onFile);
    shelf.model().onFile(kept[0], scope);
    EXPECT_EQ(shelf.pendingDropCount(), 0);
    EXPECT_EQ(shelf.store().items().size(), 1);

    shelf.setNotes(&workspace, &attachments);
    tvtest::await(shelf.routing().fileShelfItem(kept[0], scope));
    EXPECT_TRUE(shelf.store().items().isEmpty());
    ASSERT_EQ(workspace.notes().size(), 1);
    EXPECT_EQ(workspace.notes()[0].text, QStringLiteral("remember the flags"));
    EXPECT_EQ(moment()->title, QStringLiteral("Filed in Claude"));
    EXPECT_EQ(moment()->detail, QStringLiteral("remember the flags"));
    EXPECT_EQ(moment()->mark, NotchMoment::Mark::symbol(QStringLiteral("tray.and.arrow.down")));  // no usage store
    EXPECT_EQ(shelf.pendingDropCount(), 0);

    // Shelf items dragged into the workspace panel leave the shelf once attached there;
    // a text drop changes nothing.
    const QList<ShelfStore::Item> dragged = tvtest::await(shelf.store().addFiles({file(QStringLiteral("d.txt"))}, clock.now()));
    ASSERT_EQ(dragged.size(), 1);
    shelf.routing().unshelveDroppedFiles(DroppedPayload::text(shelf.store().filePath(dragged[0])));
    EXPECT_EQ(shelf.store().items().size(), 1);
    shelf.routing().unshelveDroppedFiles(DroppedPayload::files({QUrl::fromLocalFile(shelf.store().filePath(dragged[0]))}));
    EXPECT_TRUE(shelf.store().items().isEmpty());

    // Removal from the menu.
    const QList<ShelfStore::Item> again = tvtest::await(shelf.store().addText(QStringLiteral("drop me"), clock.now()));
    ASSERT_EQ(again.size(), 1);
    shelf.model().onRemove(again[0]);
    EXPECT_TRUE(shelf.store().items().isEmpty());
}

} // namespace
