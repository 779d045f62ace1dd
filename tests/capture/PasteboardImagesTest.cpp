#include "capture/PasteboardImages.h"
#include "platform/Pasteboard.h"
#include "platform/testing/MemoryPasteboard.h"
#include "notes/AttachmentStore.h"
#include "notes/ImageFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QtEndian>

using namespace capture;
using namespace imagetest;

namespace {

TEST(PasteboardImagesTest, TakesPNGElseTIFFAndChecksIt)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QByteArray png = encoded(image, "PNG");
    platform::MemoryPasteboard pasteboard;
    EXPECT_EQ(pasteboardImageData(pasteboard), std::nullopt);
    const QByteArray tiff = encoded(image, "TIFF");
    pasteboard.write({{QStringLiteral("image/tiff"), tiff}, {QStringLiteral("image/png"), png}});
    EXPECT_EQ(pasteboardImageData(pasteboard), png);
    pasteboard.write({{QStringLiteral("image/tiff"), tiff}});
    EXPECT_EQ(pasteboardImageData(pasteboard), tiff);
    pasteboard.write({{QStringLiteral("image/png"), pngClaiming(6001, 4000)}});
    EXPECT_EQ(refusal([&] { pasteboardImageData(pasteboard); }), AttachmentImportError::tooLarge);
}

} // namespace
