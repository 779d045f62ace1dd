#include "capture/PasteboardImages.h"

#include "notes/ImageImport.h"
#include "platform/Pasteboard.h"

namespace capture {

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
    ImageImport::pixelSize(*data);
    return data;
}

} // namespace capture
