#include "tray/DropImage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

namespace {

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

[[noreturn]] void refuse(AttachmentImportError reason)
{
    throw AttachmentImportFailure(reason);
}

} // namespace

namespace DropImage {

std::optional<QByteArray> imageData(const QMimeData& mime)
{
    for (const char* type : {"image/png", "image/tiff"}) {
        const QString name = QString::fromLatin1(type);
        if (!mime.hasFormat(name))
            continue;
        const QByteArray data = mime.data(name);
        if (data.isEmpty())
            continue;
        pixelSize(data);
        return data;
    }
    return std::nullopt;
}

QSize pixelSize(const QByteArray& data)
{
    if (data.size() > dataLimit)
        refuse(AttachmentImportError::tooLarge);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        refuse(AttachmentImportError::unreadable);
    if (size.width() > pixelLimit / size.height())
        refuse(AttachmentImportError::tooLarge);
    return size;
}

QByteArray normalizedPNG(const QByteArray& data)
{
    pixelSize(data);
    if (data.startsWith(pngSignature))
        return data;
    QBuffer input;
    input.setData(data);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // The header check above already bounds the pixels; lift Qt's own smaller cap.
    reader.setAllocationLimit(0);
    const QImage image = reader.read();
    if (image.isNull())
        refuse(AttachmentImportError::unreadable);
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    if (!image.save(&output, "PNG"))
        refuse(AttachmentImportError::unreadable);
    if (png.size() > dataLimit)
        refuse(AttachmentImportError::tooLarge);
    return png;
}

} // namespace DropImage
