#include "notes/ImageImport.h"
#include "notes/ImageFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QtEndian>

using namespace imagetest;

namespace {

TEST(ImageImportTest, LimitsOfBytesAndPixels)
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

TEST(ImageImportTest, PNGStaysAsItIsAndOtherFormatsBecomePNG)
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
