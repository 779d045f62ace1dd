#include "notes/DraftStore.h"

#include "platform/Timers.h"
#include "platform/testing/ManualTimerSource.h"
#include "notes/NoteJson.h"
#include "notes/NoteTestSupport.h"
#include "notes/WorkspaceFiles.h"
#include "notes/NotePrinters.h"

using namespace notetest;
using namespace storetest;

namespace {

const QString loadMessage = QStringLiteral(
    "The unsent draft could not be opened. Its original file and attachments have been kept. Check the workspace "
    "folder, then retry.");
const QString draftSaveMessage = QStringLiteral(
    "The unsent draft is not saved. Check free space and folder access, then retry. Keep Tallyvane open to "
    "preserve it.");

class DraftStoreTest : public ::testing::Test {
protected:
    QString root() const { return m_dir.filePath(QStringLiteral("Workspace")); }
    QString draftPath() const { return root() + QStringLiteral("/composer-draft.json"); }
    DraftStore& open()
    {
        m_store = std::make_unique<DraftStore>(root(), m_timers);
        return *m_store;
    }
    void fireSave(DraftStore& store)
    {
        ASSERT_EQ(m_timers.fire(DraftStore::saveDelay), 1);
        ASSERT_TRUE(waitFor([&] { return !store.dirty() || store.saveError(); }));
    }

    QTemporaryDir m_dir;
    platform::ManualTimerSource m_timers;
    std::unique_ptr<DraftStore> m_store;
};

} // namespace

TEST_F(DraftStoreTest, TypingIsSavedAfterTheLastChangeAndReadBack)
{
    DraftStore& store = open();
    EXPECT_FALSE(store.loadError());
    EXPECT_TRUE(store.text().isEmpty());
    EXPECT_TRUE(store.isSavedCleanly());  // neither a file nor saved bytes
    store.setText(QStringLiteral("h"));
    store.setText(QStringLiteral("hi"));
    store.setAttachments({attachment(QStringLiteral("a.txt"))});
    EXPECT_EQ(m_timers.count(DraftStore::saveDelay), 1);
    EXPECT_FALSE(QFileInfo::exists(draftPath()));
    fireSave(store);
    EXPECT_EQ(NoteJson::decodeDraft(readAll(draftPath())),
              (ComposerDraft{QStringLiteral("hi"), {attachment(QStringLiteral("a.txt"))}}));
    EXPECT_EQ(modeOf(draftPath()), 0600);
    EXPECT_TRUE(store.isSavedCleanly());
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/Backups")));

    DraftStore& again = open();
    EXPECT_EQ(again.text(), QStringLiteral("hi"));
    again.setText(QStringLiteral("hi"));
    EXPECT_EQ(m_timers.count(), 0);
    EXPECT_TRUE(again.flushNow());
}

TEST_F(DraftStoreTest, EmptyObjectLoadsAsTheEmptyDraft)
{
    writeAll(draftPath(), "{}");
    DraftStore& store = open();
    EXPECT_FALSE(store.loadError());
    EXPECT_FALSE(store.dirty());
    EXPECT_TRUE(store.isSavedCleanly());
}

TEST_F(DraftStoreTest, UnreadableDraftIsKeptAndNothingIsWritten)
{
    const QByteArray bad = R"({"text": "x", "attachments": [{"id": "0b6f2a9e-1c2d-4e5f-8a9b-0c1d2e3f4a5b", "filename": "",
        "contentType": "t", "byteCount": 1, "createdAt": "2025-03-07T09:41:05Z"}]})";
    writeAll(draftPath(), bad);
    DraftStore& store = open();
    EXPECT_EQ(store.loadError(), loadMessage);
    store.setText(QStringLiteral("typed meanwhile"));
    EXPECT_EQ(store.text(), QStringLiteral("typed meanwhile"));
    EXPECT_EQ(m_timers.count(), 0);
    EXPECT_FALSE(store.flushNow());
    EXPECT_FALSE(store.isSavedCleanly());
    EXPECT_EQ(readAll(draftPath()), bad);
}

TEST_F(DraftStoreTest, DraftTypedDuringALoadErrorIsSavedWhenTheRetryFindsNoFile)
{
    writeAll(draftPath(), "{broken");
    DraftStore& store = open();
    ASSERT_TRUE(store.loadError());
    store.setText(QStringLiteral("do not lose me"));
    QFile::remove(draftPath());
    store.load();
    EXPECT_FALSE(store.loadError());
    EXPECT_TRUE(store.dirty());
    EXPECT_FALSE(store.isSavedCleanly());
    EXPECT_TRUE(store.flushNow());
    EXPECT_EQ(NoteJson::decodeDraft(readAll(draftPath())).text, QStringLiteral("do not lose me"));
    EXPECT_TRUE(store.isSavedCleanly());
}

TEST_F(DraftStoreTest, FailedWriteIsRetriedByFlush)
{
    DraftStore& store = open();
    store.setText(QStringLiteral("a"));
    writeAll(draftPath(), "{\"text\": \"theirs\"}");  // appeared since the load
    fireSave(store);
    EXPECT_EQ(store.saveError(), draftSaveMessage);
    EXPECT_TRUE(store.dirty());
    EXPECT_FALSE(store.flushNow());
    QFile::remove(draftPath());
    EXPECT_TRUE(store.flushNow());
    EXPECT_FALSE(store.saveError());
    EXPECT_TRUE(store.isSavedCleanly());
    writeAll(draftPath(), "{\"text\": \"rewritten elsewhere\"}");
    EXPECT_FALSE(store.isSavedCleanly());
}

// Typing faster than the quiet wait: each change restarts that wait, but what was typed is
// written half a second after the first change not yet written, round after round.
TEST_F(DraftStoreTest, SteadyTypingIsWrittenAsItGoes)
{
    DraftStore& store = open();
    QString typed;
    for (int round = 0; round < 3; ++round) {
        for (int key = 0; key < 6; ++key) {
            typed += QChar(u'a' + key);
            store.setText(typed);
            EXPECT_EQ(m_timers.count(DraftStore::saveDelay), 1) << round;
            EXPECT_EQ(m_timers.count(DraftStore::maxSaveDelay), 1) << round;
        }
        ASSERT_EQ(m_timers.fire(DraftStore::maxSaveDelay), 1) << round;
        ASSERT_TRUE(waitFor([&] { return !store.dirty(); })) << round;
        EXPECT_EQ(NoteJson::decodeDraft(readAll(draftPath())).text, typed) << round;
        // Nothing is left waiting once it is written.
        EXPECT_EQ(m_timers.count(), 0) << round;
    }
    // A pause is still written after the quiet wait, and that ends the longer wait too.
    store.setText(typed + QStringLiteral("!"));
    fireSave(store);
    EXPECT_EQ(m_timers.count(), 0);
    EXPECT_EQ(NoteJson::decodeDraft(readAll(draftPath())).text, typed + QStringLiteral("!"));
}

// The text of a note being edited in place is kept with the composer's draft, read back on
// the next start, left alone when the composer's draft is cleared, and gone once it ends.
TEST_F(DraftStoreTest, AnEditInPlaceIsKeptBesideTheComposersDraft)
{
    const NoteEditDraft edit{idOf(QStringLiteral("note")), QStringLiteral("note, edited")};
    {
        DraftStore& store = open();
        store.setText(QStringLiteral("composing"));
        store.setEditing(edit);
        EXPECT_EQ(m_timers.count(DraftStore::saveDelay), 1);
        fireSave(store);
        EXPECT_EQ(NoteJson::decodeDraft(readAll(draftPath())),
                  (ComposerDraft{QStringLiteral("composing"), {}, edit}));
    }
    DraftStore& again = open();
    EXPECT_EQ(again.editing(), edit);
    EXPECT_EQ(again.text(), QStringLiteral("composing"));
    again.setEditing(edit);
    EXPECT_EQ(m_timers.count(), 0);
    EXPECT_TRUE(again.clearNow());
    EXPECT_EQ(NoteJson::decodeDraft(readAll(draftPath())), (ComposerDraft{QString(), {}, edit}));
    again.setEditing(std::nullopt);
    EXPECT_TRUE(again.flushNow());
    EXPECT_FALSE(readAll(draftPath()).contains("editing"));
    EXPECT_TRUE(again.isSavedCleanly());
}
