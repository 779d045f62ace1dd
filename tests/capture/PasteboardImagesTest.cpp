#include "capture/PasteboardImages.h"
#include "platform/Pasteboard.h"
#include "platform/testing/MemoryPasteboard.h"
#include "notes/AttachmentStore.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QtEndian>

using namespace capture;

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims these dimensions (readers learn the size from the
// header alone, without decoding).
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    QByteArray png = encoded(tiny, "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), width, height.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

std::optional<AttachmentImportError> refusal(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AttachmentImportFailure& failure) {
        return failure.failure();
    }
    return std::nullopt;
}

TEST(PasteboardImages, TakesPNGElseTIFFAndChecksIt)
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
