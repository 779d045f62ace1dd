#pragma once

// Images for the tests of the image guards: encoded images, and a PNG whose header claims any
// size (readers learn the size from the header alone, without decoding).

#include "notes/AttachmentStore.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <functional>
#include <optional>

namespace imagetest {

inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline quint32 crc32(const QByteArray& bytes)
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
inline QByteArray pngClaiming(quint32 width, quint32 height)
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

inline std::optional<AttachmentImportError> refusal(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AttachmentImportFailure& failure) {
        return failure.failure();
    }
    return std::nullopt;
}

} // namespace imagetest
