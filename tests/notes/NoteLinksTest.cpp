#include "notes/StoreFixture.h"
#include "notes/NotePrinters.h"

using namespace notetest;

namespace {

using NoteLinksTest = WorkspaceFixture;

Note captured(const char* text, const char* bundle, qint64 created = 100)
{
    Note n = note(QString::fromLatin1(text), created);
    n.captureMetadata = CaptureMetadata{QStringLiteral("App"),
                                        bundle ? std::optional<QString>(QString::fromLatin1(bundle)) : std::nullopt,
                                        CaptureMetadata::Method::accessibility};
    return n;
}

ThreadRecord thread(const char* id, const char* path, const char* name)
{
    ThreadRecord record;
    record.providerID = QStringLiteral("codex");
    record.threadID = QString::fromLatin1(id);
    record.projectPath = QString::fromLatin1(path);
    record.name = QString::fromLatin1(name);
    record.projectName = QStringLiteral("Project");
    return record;
}

} // namespace

TEST(NoteLinksKeyTest, ProviderKeyOfASourceApp)
{
    const QStringList ids{QStringLiteral("claude-work"), QStringLiteral("claude"), QStringLiteral("cursor")};
    EXPECT_EQ(WorkspaceStore::providerKeyForBundleID(QStringLiteral("com.anthropic.claudefordesktop"), ids),
              QStringLiteral("claude-work"));
    EXPECT_EQ(WorkspaceStore::providerKeyForBundleID(QStringLiteral("com.openai.codex"), ids), std::nullopt);
    EXPECT_EQ(WorkspaceStore::providerKeyForBundleID(QStringLiteral("Cursor"), ids), QStringLiteral("cursor"));
    EXPECT_EQ(WorkspaceStore::providerKeyForBundleID(QStringLiteral("cursor"), ids), std::nullopt);  // case matters
    EXPECT_EQ(WorkspaceStore::providerKeyForBundleID(QStringLiteral("org.gnome.Terminal"), ids), std::nullopt);
    EXPECT_EQ(WorkspaceStore::providerKeyForBundleID(QStringLiteral("Claude"), {QStringLiteral("codex")}), std::nullopt);
}

TEST_F(NoteLinksTest, CapturedNotesGetTheirProviderAndTheOneMatchingThread)
{
    Note scoped = captured("scoped", "com.openai.codex");
    scoped.threadName = QStringLiteral("only a name");
    Note markerNote = captured("marker", "com.openai.codex");
    markerNote.kind = Note::Kind::marker;
    Note typed = captured("typed", "com.openai.codex", 300);
    typed.captureMetadata->method = CaptureMetadata::Method::typed;
    writeDocument({captured("one thread", "com.openai.codex", 100), captured("two threads", "com.openai.codex", 200),
                   typed, scoped, markerNote, captured("no bundle", nullptr), captured("other app", "org.gnome.Terminal"),
                   captured("claude", "com.anthropic.claudefordesktop")});
    WorkspaceStore& store = open();
    const NoteList before = store.notes();

    NoteLinkLookups catalog;
    catalog.threads = [](const QString& provider, const QDateTime& date) -> ThreadRecords {
        EXPECT_EQ(provider, QStringLiteral("codex"));
        if (date == at(100))
            return {thread("codex:a", "~/work/app/", "Record name")};
        if (date == at(200))
            return {thread("codex:b", "/x", "b"), thread("codex:c", "/y", "c")};
        return {thread("codex:d", "/unlisted", "Own name")};
    };
    catalog.threadName = [](const QString&, const QString& path, const QString& threadID) -> std::optional<QString> {
        if (threadID == QLatin1String("codex:a") && path == QDir::homePath() + QStringLiteral("/work/app"))
            return QStringLiteral("Tree name");
        return std::nullopt;
    };
    store.linkCapturedNotes(catalog, {{QStringLiteral("codex"), QStringLiteral("Codex")}});

    const NoteList& notes = store.notes();
    EXPECT_EQ(notes[0].providerID, QStringLiteral("codex"));
    EXPECT_EQ(notes[0].providerName, QStringLiteral("Codex"));
    EXPECT_EQ(notes[0].projectPath, QDir::homePath() + QStringLiteral("/work/app"));
    EXPECT_EQ(notes[0].threadID, QStringLiteral("codex:a"));
    EXPECT_EQ(notes[0].threadName, QStringLiteral("Tree name"));
    EXPECT_EQ(notes[0].updatedAt, before[0].updatedAt);
    EXPECT_EQ(notes[1].providerID, QStringLiteral("codex"));  // two candidates: provider only
    EXPECT_FALSE(notes[1].threadID || notes[1].projectPath);
    EXPECT_EQ(notes[2].threadName, QStringLiteral("Own name"));
    for (int i = 3; i < notes.size(); ++i)
        EXPECT_EQ(notes[i], before[i]) << i;  // scoped, marker, no bundle, other app, no claude provider

    // One commit per linked note, each undoable; a second run changes nothing.
    EXPECT_EQ(store.revision(), 1u + 3u);
    store.linkCapturedNotes(catalog, {{QStringLiteral("codex"), QStringLiteral("Codex")}});
    EXPECT_EQ(store.revision(), 4u);
    store.undo();
    store.undo();
    store.undo();
    EXPECT_EQ(store.notes(), before);
}

TEST_F(NoteLinksTest, AnEmptyHistoryLinksTheProviderOnly)
{
    writeDocument({captured("a", "com.anthropic.claudefordesktop")});
    WorkspaceStore& store = open();
    store.linkCapturedNotes(NoteLinkLookups{}, {{QStringLiteral("claude"), QStringLiteral("Claude")}});
    const Note& n = store.notes().first();
    EXPECT_EQ(n.providerID, QStringLiteral("claude"));
    EXPECT_EQ(n.providerName, QStringLiteral("Claude"));
    EXPECT_FALSE(n.projectPath || n.threadID || n.threadName);
}
