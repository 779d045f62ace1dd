#include "ViewModelFixture.h"

#include "support/AwaitTask.h"
#include "workspace/WorkspacePrinters.h"

#include <QDir>

using namespace vmtest;

namespace {

class AttachmentsTest : public ViewModelFixture {
protected:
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

    Note withAttachments(const QString& text, int count)
    {
        Note n = note(text);
        for (int i = 0; i < count; ++i)
            n.attachments.append(attachment(text + QString::number(i)));
        return n;
    }

    const Note* find(const QString& text) const
    {
        for (const Note& n : m_store->notes())
            if (n.id == idOf(text))
                return &n;
        return nullptr;
    }

    QStringList attachmentFolders() const
    {
        return QDir(m_model->attachments().root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QList<QList<QUrl>> m_leftShelf;
};

} // namespace

TEST_F(AttachmentsTest, AttachingFillsANoteUpToTenAndNamesTheFirstRefusal)
{
    seed({withAttachments(QStringLiteral("n"), 3), note(QStringLiteral("other"))});
    m_model->select(idOf(QStringLiteral("n")), false, false);
    const QList<QUrl> urls = files(12);
    EXPECT_EQ(tvtest::await(m_model->attachFiles(urls)), urls.mid(0, 7));
    EXPECT_EQ(find(QStringLiteral("n"))->attachments.size(), 10);
    EXPECT_EQ(m_model->toast(), QStringLiteral("A note holds at most 10 files"));
    EXPECT_FALSE(m_model->isImporting());

    struct Case {
        AttachmentImportError reason;
        int count;
        QString text;
    };
    const std::vector<Case> cases{
        {AttachmentImportError::notAFile, 1, QStringLiteral("That file not a file \u2014 folders can't be attached")},
        {AttachmentImportError::unreadable, 2, QStringLiteral("2 files couldn't be read")},
        {AttachmentImportError::tooLarge, 1, QStringLiteral("That file too large \u2014 the limit is 100 MB each")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkspaceViewModel::attachmentErrorText(c.reason, c.count), c.text);

    // A folder, with the draft as the target.
    m_model->setSelection({});
    const QString folder = m_dir.filePath(QStringLiteral("a folder"));
    QDir().mkpath(folder);
    EXPECT_TRUE(tvtest::await(m_model->attachFiles({QUrl::fromLocalFile(folder)})).isEmpty());
    EXPECT_EQ(m_model->toast(), cases[0].text);
    EXPECT_EQ(tvtest::await(m_model->attachFiles(files(2, QStringLiteral("d")))).size(), 2);
    EXPECT_EQ(m_draft->attachments().size(), 2);
    EXPECT_EQ(m_model->toast(), QStringLiteral("Attached 2 files"));
}

TEST_F(AttachmentsTest, ACommitThatFailsOrANoteThatWentAwayIsReportedAsNothingAttached)
{
    seed({note(QStringLiteral("n")), note(QStringLiteral("gone"))});
    m_model->onDroppedFilesImported = [this](const QList<QUrl>& urls) { m_leftShelf.append(urls); };

    // While the file copies, the note fills up elsewhere: the commit throws.
    m_model->select(idOf(QStringLiteral("n")), false, false);
    QCoro::Task<QList<QUrl>> dropping = m_model->importDropped(DroppedPayload::files(files(1)));
    EXPECT_TRUE(m_model->isImporting());
    seed({withAttachments(QStringLiteral("n"), 10), note(QStringLiteral("gone"))});
    EXPECT_TRUE(tvtest::await(std::move(dropping)).isEmpty());
    EXPECT_FALSE(m_model->toast());
    EXPECT_EQ(find(QStringLiteral("n"))->attachments.size(), 10);
    EXPECT_TRUE(m_leftShelf.isEmpty());

    // The target note is deleted meanwhile.
    m_model->select(idOf(QStringLiteral("gone")), false, false);
    QCoro::Task<QList<QUrl>> attaching = m_model->attachFiles(files(1));
    m_store->deleteNotes({idOf(QStringLiteral("gone"))});
    EXPECT_TRUE(tvtest::await(std::move(attaching)).isEmpty());
    EXPECT_EQ(m_model->toast(), QStringLiteral("The destination note was removed"));
    EXPECT_FALSE(m_model->isImporting());
}

TEST_F(AttachmentsTest, DropsOnThePanel)
{
    seed({note(QStringLiteral("a")), note(QStringLiteral("b"))});
    m_model->showScope(scopeAt(QStringLiteral("codex"), QStringLiteral("/w/p")));
    m_model->onDroppedFilesImported = [this](const QList<QUrl>& urls) { m_leftShelf.append(urls); };
    m_draft->setText(QStringLiteral("draft"));

    // Blank text adds nothing; other text is added as dropped, the draft untouched.
    EXPECT_TRUE(tvtest::await(m_model->importDropped(DroppedPayload::text(QStringLiteral(" \n ")))).isEmpty());
    EXPECT_EQ(m_store->notes().size(), 2);
    EXPECT_FALSE(m_model->toast());
    tvtest::await(m_model->importDropped(DroppedPayload::text(QStringLiteral(" dropped "))));
    const Note text = m_store->notes().last();
    EXPECT_EQ(text.text, QStringLiteral(" dropped "));
    EXPECT_EQ(text.projectPath, QStringLiteral("/w/p"));
    EXPECT_EQ(m_model->selection(), NoteSelection{text.id});
    EXPECT_EQ(m_model->toast(), QStringLiteral("Added"));
    EXPECT_EQ(m_draft->text(), QStringLiteral("draft"));

    // Twelve files with two notes selected: one new note with ten of them.
    m_model->setSelection({idOf(QStringLiteral("a")), idOf(QStringLiteral("b"))});
    const QList<QUrl> twelve = files(12);
    EXPECT_EQ(tvtest::await(m_model->importDropped(DroppedPayload::files(twelve))), twelve.mid(0, 10));
    const Note made = m_store->notes().last();
    EXPECT_EQ(made.attachments.size(), 10);
    EXPECT_TRUE(made.text.isEmpty());
    EXPECT_EQ(made.projectPath, QStringLiteral("/w/p"));
    EXPECT_EQ(m_model->selection(), NoteSelection{made.id});
    EXPECT_EQ(m_model->toast(), QStringLiteral("A note holds at most 10 files"));
    EXPECT_EQ(m_leftShelf, (QList<QList<QUrl>>{twelve.mid(0, 10)}));

    // One file with one note selected goes onto that note.
    m_model->select(idOf(QStringLiteral("a")), false, false);
    const QList<QUrl> one = files(1, QStringLiteral("one"));
    EXPECT_EQ(tvtest::await(m_model->importDropped(DroppedPayload::files(one))), one);
    EXPECT_EQ(find(QStringLiteral("a"))->attachments.size(), 1);
    EXPECT_EQ(m_model->toast(), QStringLiteral("Attached"));
    EXPECT_EQ(m_leftShelf.size(), 2);
}

TEST_F(AttachmentsTest, DropsWaitForRecoveryOfTheNotes)
{
    droptest::writeAll(root() + QStringLiteral("/document.json"), "{not json");
    open();
    ASSERT_TRUE(m_store->loadError());
    EXPECT_TRUE(tvtest::await(m_model->importDropped(DroppedPayload::files(files(1)))).isEmpty());
    EXPECT_EQ(m_model->toast(), QStringLiteral("Notes need recovery before adding anything"));
    EXPECT_TRUE(attachmentFolders().isEmpty());
}

TEST_F(AttachmentsTest, CleanUpRemovesOnlyWhatNothingMayNeed)
{
    // A note's attachment, saved, then removed: the backup of the saved document still names it.
    m_model->setSelection({});
    tvtest::await(m_model->importDropped(DroppedPayload::files(files(1, QStringLiteral("n")))));
    ASSERT_TRUE(m_store->flushNow());
    const Note withFile = m_store->notes().last();
    m_model->removeAttachment(withFile.attachments.first().id, withFile.id);
    ASSERT_TRUE(m_store->flushNow());

    // A draft attachment removed before anything named it in a document.
    m_model->setSelection({});
    tvtest::await(m_model->attachFiles(files(1, QStringLiteral("d"))));
    const QUuid draftOnly = m_draft->attachments().first().id;
    m_model->removeAttachment(draftOnly, std::nullopt);
    ASSERT_TRUE(m_draft->flushNow());
    ASSERT_EQ(attachmentFolders().size(), 2);

    bool pending = true;
    m_model->isDropPending = [&] { return pending; };
    m_model->cleanUpAttachments();
    EXPECT_EQ(attachmentFolders().size(), 2);
    pending = false;
    m_model->cleanUpAttachments();
    EXPECT_EQ(attachmentFolders(),
              QStringList{withFile.attachments.first().id.toString(QUuid::WithoutBraces).toUpper()});
}
