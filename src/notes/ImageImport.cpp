#include "notes/ImageImport.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace ImageImport {

namespace {

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

[[noreturn]] void refuse(AttachmentImportError error)
{
    throw AttachmentImportFailure(error);
}

} // namespace

QSize pixelSize(const QByteArray& data)
{
    if (data.size() > byteLimit)
        refuse(AttachmentImportError::tooLarge);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        refuse(AttachmentImportError::unreadable);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        refuse(AttachmentImportError::unreadable);
    if (qint64(size.width()) > pixelLimit / size.height())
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
    reader.setAutoTransform(false);
    // The header check above already bounds the pixels; lift Qt's own smaller cap.
    reader.setAllocationLimit(0);
    const QImage image = reader.read();
    if (image.isNull())
        refuse(AttachmentImportError::unreadable);
    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    // An image the encoder cannot write is unreadable to us, not too large.
    if (!QImageWriter(&output, "png").write(image))
        refuse(AttachmentImportError::unreadable);
    if (png.size() > byteLimit)
        refuse(AttachmentImportError::tooLarge);
    return png;
}

} // namespace ImageImport
