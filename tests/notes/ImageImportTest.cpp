#include "notes/ImageImport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QtEndian>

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

TEST(ImageImport, LimitsOfBytesAndPixels)
{
    using E = AttachmentImportError;
    struct Case {
        const char* name;
        QByteArray data;
        std::optional<E> expected;
    };
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::green);
    const Case cases[] = {
        {"a small image", encoded(small, "PNG"), std::nullopt},
        {"exactly the byte limit passes it (and is no image)", QByteArray(ImageImport::byteLimit, '\0'), E::unreadable},
        {"one byte more is too large before decoding", QByteArray(ImageImport::byteLimit + 1, '\0'), E::tooLarge},
        {"6000 x 4000 pixels", pngClaiming(6000, 4000), std::nullopt},
        {"6001 x 4000 pixels", pngClaiming(6001, 4000), E::tooLarge},
        {"6000 x 4001 pixels", pngClaiming(6000, 4001), E::tooLarge},
        {"text", QByteArrayLiteral("not an image"), E::unreadable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { ImageImport::pixelSize(c.data); }), c.expected) << c.name;
}

TEST(ImageImport, PNGStaysAsItIsAndOtherFormatsBecomePNG)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QByteArray png = encoded(image, "PNG");
    EXPECT_EQ(ImageImport::normalizedPNG(png), png);

    const QByteArray converted = ImageImport::normalizedPNG(encoded(image, "JPEG"));
    EXPECT_TRUE(converted.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(converted).size(), QSize(3, 2));
    EXPECT_EQ(refusal([] { ImageImport::normalizedPNG(QByteArrayLiteral("plain text")); }),
              AttachmentImportError::unreadable);
}

} // namespace
