#include "notes/StoreFixture.h"

#include "core/StoredFile.h"
#include "notes/DraftStore.h"
#include "support/TempHome.h"

#include <QSignalSpy>

using namespace notetest;
using namespace storetest;

namespace {

const QString newerMessage = QStringLiteral(
    "These notes were saved by a newer Tallyvane. Update the app to open them. The original file has been kept "
    "unchanged.");
const QString openMessage = QStringLiteral(
    "The notes could not be opened. The original file has been kept unchanged. Check access to the workspace "
    "folder, or restore a backup, then retry.");
const QString saveMessage = QStringLiteral(
    "Changes are not saved. Check free space and access to the workspace and Backups folders, then retry. Keep "
    "Tallyvane open to preserve these changes.");

using WorkspaceStoreTest = WorkspaceFixture;

} // namespace

TEST_F(WorkspaceStoreTest, NoDocumentLoadsEmptyAndTheFirstCommitWritesRevisionOne)
{
    WorkspaceStore& store = open();
    EXPECT_FALSE(store.loadError());
    EXPECT_TRUE(store.notes().isEmpty());
    EXPECT_EQ(store.revision(), 0u);
    EXPECT_TRUE(store.flushNow());  // nothing to write
    EXPECT_FALSE(QFileInfo::exists(documentPath()));

    store.addNote(QStringLiteral("first"), std::nullopt, {}, NoteScope{}, at(0));
    EXPECT_TRUE(store.dirty());
    fireSave(store);
    const WorkspaceDocument document = documentOnDisk();
    EXPECT_EQ(document.schemaVersion, 1);
    EXPECT_EQ(document.revision, 1u);
    EXPECT_EQ(document.notes, store.notes());
    EXPECT_EQ(modeOf(root()), 0700);
    EXPECT_EQ(modeOf(documentPath()), 0600);
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/Backups")));

    // Restarting reads it back.
    const NoteList saved = store.notes();
    EXPECT_EQ(open().notes(), saved);
    EXPECT_EQ(m_store->revision(), 1u);
}

TEST_F(WorkspaceStoreTest, RefusedDocumentsStayUntouched)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString message;
    };
    Note unsafe = note(QStringLiteral("n"));
    unsafe.attachments = {attachment(QStringLiteral(".."))};
    const std::vector<Case> cases{
        {"newer", R"({"schemaVersion": 2, "revision": 1, "notes": []})", newerMessage},
        {"unsafe attachment", NoteJson::encodeDocument(WorkspaceDocument{1, 1, {unsafe}}), openMessage},
        {"not json", "{\"schemaVersion\": 1, ", openMessage},
        {"missing notes", R"({"schemaVersion": 1, "revision": 1})", openMessage},
    };
    for (const Case& c : cases) {
        writeAll(documentPath(), c.bytes);
        WorkspaceStore& store = open();
        EXPECT_EQ(store.loadError(), c.message) << c.name;
        const Note added = store.addNote(QStringLiteral("x"), std::nullopt, {}, NoteScope{}, at(1));
        EXPECT_EQ(added.text, QStringLiteral("x"));
        EXPECT_TRUE(store.notes().isEmpty()) << c.name;
        EXPECT_FALSE(store.flushNow()) << c.name;
        store.setActiveScope(NoteScope{QStringLiteral("p")});
        EXPECT_EQ(m_timers.count(), 0);
        EXPECT_EQ(readAll(documentPath()), c.bytes) << c.name;
        EXPECT_FALSE(QFileInfo::exists(statePath()));
    }
    writeAll(documentPath(), R"({"schemaVersion": 0, "revision": 4, "notes": []})");
    EXPECT_FALSE(open().loadError());
    EXPECT_EQ(m_store->revision(), 4u);
}

TEST_F(WorkspaceStoreTest, RetryAfterAFailedLoad)
{
    writeAll(documentPath(), "garbage");
    WorkspaceStore& store = open();
    ASSERT_TRUE(store.loadError());
    writeDocument({note(QStringLiteral("a"))}, 9);
    store.loadDocument();
    EXPECT_FALSE(store.loadError());
    EXPECT_EQ(textsOf(store.notes()), QStringList{QStringLiteral("a")});
    store.addNote(QStringLiteral("b"), std::nullopt, {}, NoteScope{}, at(1));
    EXPECT_TRUE(store.flushNow());
    EXPECT_EQ(documentOnDisk().revision, 10u);
}

TEST_F(WorkspaceStoreTest, PanelStateIsRestoredAndADamagedFileIsKept)
{
    const Note section = marker(QStringLiteral("S"));
    const Note plainNote = note(QStringLiteral("p"));
    writeDocument({section, plainNote});
    NoteScope scope;
    scope.providerID = QStringLiteral("codex");
    writeAll(statePath(), NoteJson::encodePanelState({section.id, scope}));
    EXPECT_EQ(open().activeSectionID(), section.id);
    EXPECT_EQ(m_store->activeScope(), scope);

    writeAll(statePath(), NoteJson::encodePanelState({plainNote.id, std::nullopt}));
    EXPECT_EQ(open().activeSectionID(), std::nullopt);
    EXPECT_EQ(m_store->activeScope(), NoteScope{});

    // A change is written at once, 0600.
    m_store->setActiveSection(section.id);
    EXPECT_EQ(NoteJson::decodePanelState(readAll(statePath())).activeSectionID, section.id);
    EXPECT_EQ(modeOf(statePath()), 0600);

    writeAll(statePath(), "{not json");
    WorkspaceStore& damaged = open();
    damaged.setActiveScope(scope);
    damaged.setActiveSection(section.id);
    EXPECT_EQ(readAll(statePath()), "{not json");
}

TEST_F(WorkspaceStoreTest, UndoKeepsAHundredSnapshotsAndRevisionKeepsCounting)
{
    WorkspaceStore& store = open();
    QSignalSpy canRedo(&store, &WorkspaceStore::canRedoChanged);
    for (int i = 0; i < 101; ++i)
        store.commitNotes({note(QString::number(i))});
    EXPECT_EQ(store.revision(), 101u);
    int undone = 0;
    while (store.canUndo()) {
        store.undo();
        ++undone;
    }
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(textsOf(store.notes()), QStringList{QStringLiteral("0")});
    EXPECT_EQ(store.revision(), 201u);
    EXPECT_EQ(canRedo.count(), 1);
    store.redo();
    EXPECT_EQ(textsOf(store.notes()), QStringList{QStringLiteral("1")});
    store.commitNotes({});
    EXPECT_FALSE(store.canRedo());
    EXPECT_EQ(m_timers.count(saveDelay), 1);
}

TEST_F(WorkspaceStoreTest, ChangesCloseTogetherMakeOneWrite)
{
    WorkspaceStore& store = open();
    store.addNote(QStringLiteral("a"), std::nullopt, {}, NoteScope{}, at(0));
    store.addNote(QStringLiteral("b"), std::nullopt, {}, NoteScope{}, at(0));  // restarts the wait
    EXPECT_EQ(m_timers.count(saveDelay), 1);
    fireSave(store);
    EXPECT_EQ(documentOnDisk().revision, 2u);
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/Backups")));  // one write, over no file
    EXPECT_FALSE(store.dirty());
}

TEST_F(WorkspaceStoreTest, FlushAfterAQueuedWriteIgnoresTheLateResult)
{
    WorkspaceStore& store = open();
    store.addNote(QStringLiteral("a"), std::nullopt, {}, NoteScope{}, at(0));
    ASSERT_EQ(m_timers.fire(saveDelay), 1);  // handed to the writer; its result is still to come
    store.addNote(QStringLiteral("b"), std::nullopt, {}, NoteScope{}, at(0));
    EXPECT_TRUE(store.flushNow());
    EXPECT_FALSE(store.dirty());
    EXPECT_EQ(documentOnDisk().revision, 2u);
    QCoreApplication::processEvents();  // the first write's result arrives now
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.dirty());
    EXPECT_FALSE(store.saveError());
    EXPECT_EQ(documentOnDisk().notes, store.notes());
}

TEST_F(WorkspaceStoreTest, OutsideEditBecomesASaveErrorAndIsKept)
{
    writeDocument({note(QStringLiteral("a"))});
    WorkspaceStore& store = open();
    writeAll(documentPath(), "{\"edited elsewhere\": true}");
    store.addNote(QStringLiteral("b"), std::nullopt, {}, NoteScope{}, at(0));
    EXPECT_FALSE(store.flushNow());
    EXPECT_EQ(store.saveError(), saveMessage);
    EXPECT_TRUE(store.dirty());
    store.addNote(QStringLiteral("c"), std::nullopt, {}, NoteScope{}, at(0));
    fireSave(store);
    EXPECT_TRUE(store.saveError());
    EXPECT_EQ(readAll(documentPath()), "{\"edited elsewhere\": true}");
    EXPECT_FALSE(store.referencedAttachmentIDs());
}

TEST_F(WorkspaceStoreTest, NewNotesGoToTheEndOfTheActiveSectionWhenTheScopesMatch)
{
    Note section = marker(QStringLiteral("S"));
    section.providerID = QStringLiteral("P");
    section.projectPath = QStringLiteral("X");
    writeDocument({section, note(QStringLiteral("in")), marker(QStringLiteral("sub"), true), marker(QStringLiteral("T")),
                   note(QStringLiteral("t"))});
    WorkspaceStore& store = open();
    NoteScope scope;
    scope.providerID = QStringLiteral("P");
    scope.projectPath = QStringLiteral("X");
    store.addNote(QStringLiteral("matching, no section"), std::nullopt, {}, scope, at(0));
    store.setActiveSection(section.id);
    store.addNote(QStringLiteral("matching"), std::nullopt, {}, scope, at(0));
    NoteScope named = scope;
    named.projectName = QStringLiteral("x");
    store.addNote(QStringLiteral("named"), std::nullopt, {}, named, at(0));
    EXPECT_EQ(textsOf(store.notes()),
              (QStringList{"S", "in", "sub", "matching", "T", "t", "matching, no section", "named"}));
}

TEST_F(WorkspaceStoreTest, EditingOperations)
{
    Note withFile = note(QStringLiteral("f"));
    withFile.attachments = {attachment(QStringLiteral("a"))};
    const Note section = marker(QStringLiteral("S"));
    writeDocument({section, withFile, note(QStringLiteral("g"))});
    WorkspaceStore& store = open();
    store.setActiveSection(section.id);

    const std::uint64_t start = store.revision();
    store.updateNoteText(withFile.id, QStringLiteral("f"), at(5));  // same text: nothing
    store.moveNotesStep({section.id}, true);                       // already first: nothing
    store.moveNotesToSection({section.id}, std::nullopt);          // a marker: refused
    EXPECT_EQ(store.revision(), start);

    store.removeAttachment(QUuid::createUuid(), withFile.id, at(6));  // no such file, still dated
    EXPECT_EQ(store.revision(), start + 1);
    EXPECT_EQ(store.notes().at(1).updatedAt, at(6));

    store.updateNoteText(withFile.id, QStringLiteral("f2"), at(7));
    EXPECT_EQ(store.notes().at(1).text, QStringLiteral("f2"));
    EXPECT_EQ(store.attachmentIDs(), QSet<QUuid>{withFile.attachments.first().id});

    store.deleteNotes({section.id});
    EXPECT_EQ(store.activeSectionID(), std::nullopt);
    EXPECT_EQ(NoteJson::decodePanelState(readAll(statePath())).activeSectionID, std::nullopt);
    EXPECT_EQ(textsOf(store.notes()), (QStringList{"f2", "g"}));
}

TEST_F(WorkspaceStoreTest, NotesInScopeUseTheNarrowestLevel)
{
    auto scoped = [](const char* text, const char* provider, const char* path, const char* thread) {
        Note n = note(QString::fromLatin1(text));
        if (provider)
            n.providerID = QString::fromLatin1(provider);
        if (path)
            n.projectPath = QString::fromUtf8(path);
        if (thread)
            n.threadID = QString::fromLatin1(thread);
        return n;
    };
    writeDocument({scoped("a", "claude", "/p", "t1"), scoped("b", "claude", "/p", nullptr),
                   scoped("c", "codex", "/p", "t1"), scoped("d", nullptr, "/p", nullptr),
                   scoped("e", "claude", "/cafe\u0301", nullptr)});
    WorkspaceStore& store = open();
    NoteScope thread;
    thread.providerID = QStringLiteral("claude");
    thread.threadID = QStringLiteral("t1");
    thread.threadName = QStringLiteral("ignored");
    EXPECT_EQ(textsOf(store.notesInScope(thread)), QStringList{QStringLiteral("a")});
    NoteScope project;
    project.projectPath = QStringLiteral("/p");
    EXPECT_EQ(textsOf(store.notesInScope(project)), QStringList{QStringLiteral("d")});
    project.providerID = QStringLiteral("claude");
    EXPECT_EQ(textsOf(store.notesInScope(project)), (QStringList{"a", "b"}));
    project.projectPath = QStringLiteral("/caf\u00e9");
    EXPECT_EQ(textsOf(store.notesInScope(project)), QStringList{QStringLiteral("e")});
    NoteScope provider;
    provider.providerID = QStringLiteral("claude");
    EXPECT_EQ(textsOf(store.notesInScope(provider)), (QStringList{"a", "b", "e"}));
    EXPECT_EQ(store.notesInScope(NoteScope{}).size(), 5);
}

TEST_F(WorkspaceStoreTest, ReferencedAttachmentsAreAllOrNothing)
{
    Note current = note(QStringLiteral("now"));
    current.attachments = {attachment(QStringLiteral("current"))};
    writeDocument({current});
    const QString backups = root() + QStringLiteral("/Backups");
    Note old = note(QStringLiteral("old"));
    old.attachments = {attachment(QStringLiteral("old"))};
    writeAll(backups + QStringLiteral("/1-x.json"), NoteJson::encodeDocument(WorkspaceDocument{1, 1, {old}}));
    writeAll(backups + QStringLiteral("/notes.txt"), "not a backup");
    WorkspaceStore& store = open();
    EXPECT_EQ(store.referencedAttachmentIDs(),
              (QSet<QUuid>{current.attachments.first().id, old.attachments.first().id}));

    writeAll(root() + QStringLiteral("/document.unreadable-1"), "");
    EXPECT_FALSE(store.referencedAttachmentIDs());
    QFile::remove(root() + QStringLiteral("/document.unreadable-1"));

    writeAll(backups + QStringLiteral("/2-x.json"), R"({"schemaVersion": 2, "revision": 2, "notes": []})");
    EXPECT_FALSE(store.referencedAttachmentIDs());
    QFile::remove(backups + QStringLiteral("/2-x.json"));
    EXPECT_TRUE(store.referencedAttachmentIDs());

    store.addNote(QStringLiteral("unsaved"), std::nullopt, {}, NoteScope{}, at(0));
    EXPECT_FALSE(store.referencedAttachmentIDs());
    EXPECT_TRUE(store.flushNow());
    EXPECT_TRUE(store.referencedAttachmentIDs());
}

TEST_F(WorkspaceStoreTest, ALockHeldByAnotherProcessKeepsChangesInMemoryUntilItIsFree)
{
    WorkspaceStore& store = open();
    store.addNote(QStringLiteral("kept"), std::nullopt, {}, NoteScope{}, at(0));
    {
        HelperProcess holder({QStringLiteral("lock"), documentPath()}, "locked");
        EXPECT_FALSE(store.flushNow());
        EXPECT_EQ(store.saveError(), saveMessage);
        EXPECT_TRUE(store.dirty());
        EXPECT_FALSE(QFileInfo::exists(documentPath()));
    }
    EXPECT_TRUE(store.flushNow());
    EXPECT_FALSE(store.saveError());
    EXPECT_EQ(textsOf(documentOnDisk().notes), QStringList{QStringLiteral("kept")});
}

// The first launch on an empty home: the workspace folder, the document and its draft do not
// exist yet. Three notes in a row, each typed into the draft first (whose own saves run on
// real timers beside the document's), then added and saved at once, the last by the quarter
// second wait alone: each is on disk, and no save error is raised.
TEST(WorkspaceStoreOnAFreshHomeTest, TheFirstNotesAreSavedWithNoError)
{
    const TempHome home;
    const QString root = WorkspaceStore::defaultRoot();
    ASSERT_TRUE(root.startsWith(home.path()));
    ASSERT_FALSE(QFileInfo::exists(root));
    platform::QtTimerSource timers;
    WorkspaceStore store(root, timers, std::make_shared<platform::SystemClock>());
    DraftStore draft(root, timers);
    ASSERT_FALSE(store.loadError());
    ASSERT_FALSE(draft.loadError());
    const QString document = root + QStringLiteral("/document.json");
    QStringList added;
    for (int round = 0; round < 3; ++round) {
        const QString text = QStringLiteral("note %1").arg(round);
        draft.setText(text);
        ASSERT_TRUE(waitFor([&] { return draft.isSavedCleanly(); })) << round;
        store.addNote(text, CaptureMetadata{std::nullopt, std::nullopt, CaptureMetadata::Method::typed}, {}, NoteScope{},
                      QDateTime::currentDateTimeUtc());
        added << text;
        if (round < 2) {
            EXPECT_TRUE(store.flushNow()) << round;
        }
        ASSERT_TRUE(waitFor([&] { return !store.dirty() || store.saveError(); })) << round;
        EXPECT_FALSE(store.saveError()) << round;
        EXPECT_TRUE(draft.clearNow()) << round;
        EXPECT_FALSE(draft.saveError()) << round;
        EXPECT_EQ(textsOf(NoteJson::decodeDocument(readAll(document)).notes), added) << round;
    }
}
