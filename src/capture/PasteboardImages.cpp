#include "capture/PasteboardImages.h"

#include "platform/Pasteboard.h"
#include "notes/AttachmentStore.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace capture {

namespace {

[[noreturn]] void refuse(AttachmentImportError error)
{
    throw AttachmentImportFailure(error);
}

} // namespace

void imagePixelSize(const QByteArray& data)
{
    if (data.size() > imageByteLimit)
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
    if (qint64(size.width()) > imagePixelLimit / size.height())
        refuse(AttachmentImportError::tooLarge);
}

std::optional<QByteArray> pasteboardImageData(platform::Pasteboard& pasteboard)
{
    const QStringList formats = pasteboard.formats();
    QString type;
    for (const QString& candidate : {QStringLiteral("image/png"), QStringLiteral("image/tiff")}) {
        if (formats.contains(candidate)) {
            type = candidate;
            break;
        }
    }
    if (type.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> data = pasteboard.data(type);
    if (!data)
        return std::nullopt;
    imagePixelSize(*data);
    return data;
}

QByteArray normalizedPNGData(const QByteArray& data)
{
    imagePixelSize(data);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    if (reader.format() == "png")
        return data;
    const QImage image = reader.read();
    if (image.isNull())
        refuse(AttachmentImportError::unreadable);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    // An image the encoder cannot write is unreadable to us, not too large.
    if (!writer.write(image))
        refuse(AttachmentImportError::unreadable);
    if (png.size() > imageByteLimit)
        refuse(AttachmentImportError::tooLarge);
    return png;
}

} // namespace capture
