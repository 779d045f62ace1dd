#include "workspace/AttachmentThumbnails.h"
#include "workspace/AttachmentViews.h"
#include "workspace/FlowLayout.h"
#include "workspace/QuickLook.h"
#include "notes/AttachmentStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QAbstractButton>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims width × height; no pixel data follows.
QByteArray pngHeader(quint32 width, quint32 height)
{
    QByteArray ihdr("IHDR");
    char be[4];
    qToBigEndian(width, be);
    ihdr.append(be, 4);
    qToBigEndian(height, be);
    ihdr.append(be, 4);
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    qToBigEndian(quint32(13), be);
    png.append(be, 4);
    png.append(ihdr);
    qToBigEndian(crc32(ihdr), be);
    png.append(be, 4);
    // An empty data chunk and the end, so a reader finds the header complete.
    for (const char* type : {"IDAT", "IEND"}) {
        qToBigEndian(quint32(0), be);
        png.append(be, 4);
        png.append(type);
        qToBigEndian(crc32(QByteArray(type)), be);
        png.append(be, 4);
    }
    return png;
}

struct AttachmentViewsTest : ::testing::Test {
    QTemporaryDir dir;
    AttachmentStore store{dir.path() + QStringLiteral("/Attachments")};

    NoteAttachment add(const QString& name, const QString& type, const QByteArray& bytes = "data")
    {
        NoteAttachment a;
        a.id = QUuid::createUuid();
        a.filename = name;
        a.contentType = type;
        a.byteCount = bytes.size();
        const QString path = store.filePath(a);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return a;
    }

    NoteAttachment addPicture(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        NoteAttachment a = add(name, QStringLiteral("image/png"), {});
        image.save(store.filePath(a), "PNG");
        return a;
    }
};

TEST_F(AttachmentViewsTest, thumbnailsAreBoundedByTheirLargestSideAndRefusedByTheirHeader)
{
    const NoteAttachment wide = addPicture(QStringLiteral("wide.png"), QSize(400, 100));
    EXPECT_EQ(thumbnailImage(store.filePath(wide), 88).size(), QSize(88, 22));
    EXPECT_EQ(thumbnailImage(store.filePath(wide), 1200).size(), QSize(400, 100)); // never enlarged

    // The limit counts pixels by the header: 400 × 100 is 40,000.
    EXPECT_TRUE(thumbnailImage(store.filePath(wide), 88, 39'999).isNull());
    EXPECT_FALSE(thumbnailImage(store.filePath(wide), 88, 40'000).isNull());
    // A header claiming 6000 × 5000 (30 megapixels) is read, and refused.
    const NoteAttachment huge = add(QStringLiteral("huge.png"), QStringLiteral("image/png"), pngHeader(6000, 5000));
    EXPECT_EQ(QImageReader(store.filePath(huge)).size(), QSize(6000, 5000));
    EXPECT_TRUE(thumbnailImage(store.filePath(huge), 88).isNull());

    const NoteAttachment text = add(QStringLiteral("notes.txt"), QStringLiteral("text/plain"));
    EXPECT_TRUE(thumbnailImage(store.filePath(text), 88).isNull());
    EXPECT_TRUE(thumbnailImage(dir.path() + QStringLiteral("/missing.png"), 88).isNull());
    EXPECT_TRUE(thumbnailImage(dir.path(), 88).isNull()); // a folder
}

TEST_F(AttachmentViewsTest, thumbnailsArriveOnTheGuiThread)
{
    const NoteAttachment picture = addPicture(QStringLiteral("p.png"), QSize(50, 50));
    QObject receiver;
    QImage got;
    QThread* thread = nullptr;
    loadThumbnail(store.filePath(picture), 88, &receiver, [&](const QImage& image) {
        got = image;
        thread = QThread::currentThread();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !got.isNull(); }));
    EXPECT_EQ(thread, qApp->thread());
    EXPECT_EQ(got.size(), QSize(50, 50));
}

TEST_F(AttachmentViewsTest, theStripShowsPicturesAsPreviewsAndEverythingElseAsChips)
{
    AttachmentStrip strip(&store, 90);
    strip.setAttachments({});
    EXPECT_FALSE(strip.isVisibleTo(nullptr));

    const NoteAttachment picture = addPicture(QStringLiteral("shot.png"), QSize(200, 100));
    const NoteAttachment pdf = add(QStringLiteral("a.pdf"), QStringLiteral("application/pdf"));
    const NoteAttachment unknown = add(QStringLiteral("b.bin"), QStringLiteral("not/a-type"));
    strip.setAttachments({picture});
    EXPECT_EQ(strip.previews().size(), 1);
    EXPECT_FALSE(strip.hasFlow());

    strip.setAttachments({pdf, picture, unknown});
    ASSERT_EQ(strip.previews().size(), 1);
    ASSERT_EQ(strip.chips().size(), 2);
    EXPECT_EQ(strip.previews().first()->attachment().id, picture.id);
    EXPECT_EQ(strip.chips().first()->attachment().id, pdf.id);

    strip.setAttachments({pdf});
    EXPECT_TRUE(strip.previews().isEmpty());
    EXPECT_EQ(strip.chips().size(), 1);
}

TEST_F(AttachmentViewsTest, previewPlaceholderHeightAndRemoveOnlyWhenAllowed)
{
    const NoteAttachment picture = add(QStringLiteral("broken.png"), QStringLiteral("image/png"), "not a png");
    ImagePreview tall(picture, store.filePath(picture), 90);
    ImagePreview shortOne(picture, store.filePath(picture), 60);
    EXPECT_EQ(tall.heightForWidth(300), 80);
    EXPECT_EQ(shortOne.heightForWidth(300), 60);

    QImage image(400, 200, QImage::Format_RGB32);
    tall.setImage(image);
    EXPECT_EQ(tall.heightForWidth(300), 90); // 150 capped at the strip's height
    EXPECT_EQ(tall.heightForWidth(100), 50);

    AttachmentStrip strip(&store, 90);
    strip.setAttachments({picture});
    EXPECT_FALSE(strip.previews().first()->canRemove());
    QList<QUuid> removed;
    strip.onRemove = [&](const NoteAttachment& a) { removed.append(a.id); };
    strip.setAttachments({});
    strip.setAttachments({picture});
    EXPECT_TRUE(strip.previews().first()->canRemove());
}

TEST_F(AttachmentViewsTest, aChipIsAtMost180WideAndShortensItsNameInTheMiddle)
{
    const NoteAttachment longName =
        add(QStringLiteral("a-very-long-file-name-that-will-not-fit-in-a-chip-report-final.pdf"),
            QStringLiteral("application/pdf"));
    AttachmentChip chip(longName, store.filePath(longName));
    EXPECT_EQ(chip.sizeHint().width(), AttachmentChip::maximumWidth);
    chip.resize(chip.sizeHint());
    const QString shown = chip.shownName();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("a-very")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(chip.toolTip(), longName.filename);
}

TEST_F(AttachmentViewsTest, clickingATileLooksAtItsFile)
{
    const NoteAttachment pdf = add(QStringLiteral("a.pdf"), QStringLiteral("application/pdf"));
    AttachmentChip chip(pdf, store.filePath(pdf));
    chip.resize(chip.sizeHint());
    QList<QUrl> opened;
    QuickLook::shared().openExternally = [&](const QUrl& url) {
        opened.append(url);
        return true;
    };
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(QuickLook::shared().paths(), QStringList{store.filePath(pdf)});
    ASSERT_NE(QuickLook::shared().window(), nullptr);
    // Nothing outside the app opened by the click itself.
    EXPECT_TRUE(opened.isEmpty());
    auto* open = QuickLook::shared().window()->findChild<QAbstractButton*>(QStringLiteral("openExternally"));
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(store.filePath(pdf))});
    QuickLook::shared().window()->close();
    QuickLook::shared().openExternally = nullptr;
}

TEST(FlowLayoutTest, wrapsAtTheRowWidthAndGivesAWideItemItsOwnRow)
{
    QWidget host;
    auto* flow = new FlowLayout(&host, 6);
    for (int width : {120, 120, 120, 400, 50}) {
        auto* item = new QWidget;
        item->setFixedSize(width, 20);
        flow->addWidget(item);
    }
    int height = 0;
    const QList<QPoint> at = flow->positions(FlowLayout::defaultRowWidth, &height);
    EXPECT_EQ(at, (QList<QPoint>{{0, 0}, {126, 0}, {0, 26}, {0, 52}, {0, 78}}));
    EXPECT_EQ(height, 98);
    EXPECT_EQ(flow->sizeHint(), QSize(300, 98));
}

TEST(ChooseFilesTest, cancellingGivesAnEmptyListOnce)
{
    int calls = 0;
    QStringList got{QStringLiteral("unset")};
    QWidget* chooser = chooseAttachmentFiles(nullptr, [&](const QStringList& paths) {
        ++calls;
        got = paths;
    });
    auto* dialog = qobject_cast<QFileDialog*>(chooser);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose files to keep with the note."));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->reject();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(got.isEmpty());
}

} // namespace
