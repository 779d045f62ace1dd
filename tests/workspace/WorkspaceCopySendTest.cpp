#include "ViewModelFixture.h"

#include "platform/Pasteboard.h"
#include "platform/Sounds.h"
#include "platform/testing/MemoryPasteboard.h"
#include "support/AwaitTask.h"
#include "workspace/WorkspacePrinters.h"

#include <QFuture>
#include <QImage>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

using namespace vmtest;

namespace {

class CopySendTest : public ViewModelFixture {
protected:
    // A note whose attachment files exist in the attachment folder.
    Note withFiles(const QString& text, const QList<std::pair<QString, QByteArray>>& files)
    {
        Note n = note(text);
        for (const auto& [name, bytes] : files) {
            NoteAttachment a = attachment(text + QLatin1Char('/') + name);
            a.filename = name;
            droptest::writeAll(m_model->attachments().filePath(a), bytes);
            n.attachments.append(a);
        }
        return n;
    }

    QStringList formats() const { return m_services.pasteboard->formats(); }
    QByteArray data(const char* format) const { return m_services.pasteboard->data(QString::fromLatin1(format)).value_or(QByteArray()); }

    capture::SendDestination destination(const char* id) const
    {
        return capture::SendDestination{QString::fromLatin1(id), QString::fromLatin1(id), ProviderGlyph::Claude, false,
                                      QString::fromLatin1(id), std::nullopt};
    }
};

} // namespace

TEST_F(CopySendTest, CopyingPutsTextAndFilesOnTheClipboard)
{
    const QByteArray png = droptest::encodedImage({2, 2}, "PNG");
    seed({note(QStringLiteral("one\ntwo")), note(QStringLiteral("three")), marker(QStringLiteral("M")),
          withFiles(QStringLiteral(""), {{QStringLiteral("shot.png"), png}}),
          withFiles(QStringLiteral("with files"), {{QStringLiteral("a.txt"), "a"}, {QStringLiteral("b.txt"), "b"}})});
    struct Case {
        const char* name;
        NoteSelection selection;
        bool asList;
        QString text;
        int files;
        bool image;
        QString toast;
    };
    const std::vector<Case> cases{
        {"one note", ids({"one\ntwo"}), false, QStringLiteral("one\ntwo"), 0, false, QStringLiteral("Copied")},
        {"as a list, markers left out", ids({"one\ntwo", "three", "M"}), true, QStringLiteral("- one\n  two\n- three"), 0,
         false, QStringLiteral("Copied 2 notes")},
        {"one image without text", ids({""}), false, QString(), 1, true, QStringLiteral("Copied the image")},
        {"text with files", ids({"three", "with files"}), false, QStringLiteral("three\n\nwith files"), 2, false,
         QStringLiteral("Copied with 2 files")},
    };
    for (const Case& c : cases) {
        m_model->setSelection(c.selection);
        m_model->copySelection(c.asList);
        EXPECT_EQ(QString::fromUtf8(data("text/plain")), c.text) << c.name;
        EXPECT_EQ(data("text/uri-list").count("\r\n"), c.files) << c.name;
        EXPECT_EQ(formats().contains(QStringLiteral("image/png")), c.image) << c.name;
        EXPECT_EQ(m_model->toast(), c.toast) << c.name;
    }
    EXPECT_EQ(QImage::fromData(data("image/png")).size(), QSize(0, 0));  // the last case had text
    m_model->setSelection(ids({""}));
    m_model->copySelection(false);
    EXPECT_EQ(QImage::fromData(data("image/png")).size(), QSize(2, 2));
    EXPECT_TRUE(data("text/uri-list").startsWith("file://"));

    // Only the files; the marker carries none.
    m_model->setSelection(ids({"M", "with files"}));
    m_model->copyFiles();
    EXPECT_EQ(m_model->toast(), QStringLiteral("Copied 2 files"));
    EXPECT_FALSE(formats().contains(QStringLiteral("text/plain")));
    m_model->setSelection(ids({"three"}));
    m_model->copyFiles();
    EXPECT_EQ(m_model->toast(), QStringLiteral("No files in the selection"));
    EXPECT_FALSE(m_store->notes()[1].isDone());  // marking done is off
}

TEST_F(CopySendTest, SendingCopiesMarksDoneAndHandsTheTextOn)
{
    seed({note(QStringLiteral("a")), note(QStringLiteral("b"))});
    m_model->marksDoneOnCopy = true;
    QList<std::pair<QString, QString>> sent;
    m_model->onSend = [&](const capture::SendDestination& d, const QString& text) { sent.append({d.id, text}); };

    m_draft->setText(QStringLiteral("the draft never goes"));
    m_model->send();  // no destinations: nothing
    m_model->setDestinations({destination("claude"), destination("codex")});
    m_model->send();  // no selection: nothing
    EXPECT_FALSE(m_model->sendText());
    EXPECT_TRUE(sent.isEmpty());

    m_model->setSelection(ids({"a", "b"}));
    m_model->sendTo(destination("codex"));
    EXPECT_EQ(sent.value(0), (std::pair<QString, QString>{QStringLiteral("codex"), QStringLiteral("a\n\nb")}));
    EXPECT_EQ(m_model->lastDestinationID(), QStringLiteral("codex"));
    EXPECT_EQ(QString::fromUtf8(data("text/plain")), QStringLiteral("a\n\nb"));
    EXPECT_TRUE(m_store->notes()[0].isDone() && m_store->notes()[1].isDone());

    m_model->send();  // the last one again
    EXPECT_EQ(sent.value(1).first, QStringLiteral("codex"));
    EXPECT_TRUE(m_store->notes()[0].isDone());  // copying again does not toggle back
    m_model->setDestinations({destination("claude")});
    m_model->send();  // the last one is gone: the first
    EXPECT_EQ(sent.value(2).first, QStringLiteral("claude"));
}

TEST_F(CopySendTest, PastedImagesAttachToTheTargetAndOtherPastesFallThrough)
{
    seed({note(QStringLiteral("n"))});
    platform::MemoryPasteboard clipboard;
    clipboard.setText(QStringLiteral("just text"));
    EXPECT_FALSE(m_model->pasteFromPasteboard(clipboard));

    // Far more than 32 MiB of data is refused before anything runs.
    clipboard.write({{QStringLiteral("image/png"), QByteArray(33 * 1024 * 1024, 'x')}});
    EXPECT_TRUE(m_model->pasteFromPasteboard(clipboard));
    EXPECT_FALSE(m_model->isImporting());
    EXPECT_EQ(m_model->toast(), QStringLiteral("Image could not be attached. Maximum 24 megapixels and 32 MB."));

    clipboard.write({{QStringLiteral("image/tiff"), droptest::encodedImage({3, 3}, "TIFF")}});
    m_model->select(idOf(QStringLiteral("n")), false, false);
    {
        // The pool's one thread is held, so the first paste is surely still running when
        // the second comes.
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        QSemaphore held;
        QSemaphore release;
        QFuture<void> blocker = QtConcurrent::run([&] {
            held.release();
            release.acquire();
        });
        held.acquire();
        EXPECT_TRUE(m_model->pasteFromPasteboard(clipboard));
        EXPECT_TRUE(m_model->isImporting());
        EXPECT_TRUE(m_model->pasteFromPasteboard(clipboard));  // swallowed while the first runs
        release.release();
        // The blocker is still leaving acquire() when release() returns: the semaphores it
        // holds by reference must outlive it, or it waits on whatever takes their place and
        // the process never ends.
        blocker.waitForFinished();
        pool->setMaxThreadCount(threads);
    }
    ASSERT_TRUE(droptest::waitFor([&] { return !m_model->isImporting(); }));
    const QList<NoteAttachment> attached = m_store->notes().first().attachments;
    ASSERT_EQ(attached.size(), 1);
    EXPECT_TRUE(attached.first().filename.startsWith(QStringLiteral("Pasted ")));
    EXPECT_EQ(QImage(m_model->attachments().filePath(attached.first()), "PNG").size(), QSize(3, 3));
    EXPECT_EQ(m_model->toast(), QStringLiteral("Attached image"));
}

TEST_F(CopySendTest, ATypedNotePlaysTheChosenSound)
{
    m_model->newNoteSound = input::NoteSound::pop;
    m_draft->setText(QStringLiteral("typed"));
    m_model->addTypedNote();
    EXPECT_EQ(m_services.sounds->played, QStringList{input::themeSoundName(input::NoteSound::pop)});
}
