#include "shelfstore/DropImage.h"

#include "notes/ImageImport.h"

#include <QMimeData>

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
        ImageImport::pixelSize(data);
        return data;
    }
    return std::nullopt;
}

} // namespace DropImage
