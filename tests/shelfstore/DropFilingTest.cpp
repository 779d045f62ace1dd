#include "shelfstore/DropFiling.h"

#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "notes/WorkspaceStore.h"

#include "support/AwaitTask.h"
#include "notes/NoteJson.h"
#include "notes/NoteTestSupport.h"
#include "shelfstore/DropTestSupport.h"
#include "notes/NotePrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace notetest;

namespace {

class FileDropTest : public ::testing::Test {
protected:
    FileDropTest()
        : m_store(m_dir.filePath(QStringLiteral("Workspace")), m_timers, m_sharedClock),
          m_attachments(m_dir.filePath(QStringLiteral("Workspace/Attachments")))
    {
    }

    QList<QUrl> files(int count, const QString& prefix = QStringLiteral("f"))
    {
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("in/%1%2.txt").arg(prefix).arg(i));
            droptest::writeAll(path, "abc");
            urls.append(QUrl::fromLocalFile(path));
        }
        return urls;
    }

    std::optional<Note> file(const DroppedPayload& payload)
    {
        return tvtest::await(fileDrop(payload, m_scope, m_store, m_attachments, m_clock,
                                      [this](const QList<QUrl>& urls) { m_imported.append(urls); }));
    }

    NoteList notesOnDisk() const
    {
        return NoteJson::decodeDocument(droptest::readAll(m_store.documentPath())).notes;
    }

    QTemporaryDir m_dir;
    platform::ManualTimerSource m_timers;
    std::shared_ptr<platform::ManualClock> m_sharedClock = std::make_shared<platform::ManualClock>();
    platform::ManualClock& m_clock = *m_sharedClock;
    WorkspaceStore m_store;
    AttachmentStore m_attachments;
    NoteScope m_scope{QStringLiteral("claude"), QStringLiteral("Claude"), QStringLiteral("/w/a"), std::nullopt,
                      QStringLiteral("c:a"), QStringLiteral("A")};
    QList<QList<QUrl>> m_imported;
};

} // namespace

TEST_F(FileDropTest, TextBecomesATypedNoteWrittenAtOnce)
{
    EXPECT_FALSE(file(DroppedPayload::text(QStringLiteral(" \n\t "))));
    const std::optional<Note> note = file(DroppedPayload::text(QStringLiteral("  keep this \n")));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text, QStringLiteral("keep this"));
    EXPECT_EQ(note->captureMetadata, (CaptureMetadata{std::nullopt, std::nullopt, CaptureMetadata::Method::typed}));
    EXPECT_EQ(note->providerID, m_scope.providerID);
    EXPECT_EQ(note->threadID, m_scope.threadID);
    EXPECT_EQ(notesOnDisk(), m_store.notes());
    EXPECT_TRUE(m_imported.isEmpty());
}

TEST_F(FileDropTest, TwelveFilesGiveOneNoteWithTenAttachments)
{
    const QList<QUrl> urls = files(12);
    const std::optional<Note> note = file(DroppedPayload::files(urls));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text.isEmpty());
    EXPECT_FALSE(note->captureMetadata);
    ASSERT_EQ(note->attachments.size(), 10);
    EXPECT_EQ(note->attachments.first().filename, QStringLiteral("f0.txt"));
    EXPECT_EQ(m_imported, (QList<QList<QUrl>>{urls.mid(0, 10)}));
    EXPECT_EQ(notesOnDisk(), m_store.notes());
    // The records are settled: nothing else refers to the folders, so a clean-up keeps only these.
    QSet<QUuid> keep;
    for (const NoteAttachment& a : note->attachments)
        keep.insert(a.id);
    m_attachments.removeUnreferenced(keep);
    EXPECT_EQ(QDir(m_attachments.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 10);
}

TEST_F(FileDropTest, NothingIsFiledWhenNothingCanBeKept)
{
    // Only folders and missing files.
    const QString folder = m_dir.filePath(QStringLiteral("a folder"));
    QDir().mkpath(folder);
    EXPECT_FALSE(file(DroppedPayload::files({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder + "/gone")})));
    EXPECT_TRUE(m_store.notes().isEmpty());

    // The document cannot be written: the note is taken back and the sources are not reported.
    m_store.addNote(QStringLiteral("before"), std::nullopt, {}, NoteScope{}, at(0));
    ASSERT_TRUE(m_store.flushNow());
    droptest::writeAll(m_store.documentPath(), "{\"edited elsewhere\": true}");
    EXPECT_FALSE(file(DroppedPayload::files(files(2))));
    EXPECT_FALSE(file(DroppedPayload::text(QStringLiteral("text"))));
    EXPECT_EQ(textsOf(m_store.notes()), QStringList{QStringLiteral("before")});
    EXPECT_TRUE(m_imported.isEmpty());
    EXPECT_EQ(droptest::readAll(m_store.documentPath()), "{\"edited elsewhere\": true}");

    // A store that failed to load files nothing and keeps the earlier note.
    WorkspaceStore broken(m_dir.filePath(QStringLiteral("Workspace")), m_timers, m_sharedClock);
    ASSERT_TRUE(broken.loadError());
    EXPECT_FALSE(tvtest::await(fileDrop(DroppedPayload::text(QStringLiteral("x")), m_scope, broken, m_attachments, m_clock)));
    EXPECT_TRUE(broken.notes().isEmpty());
}
