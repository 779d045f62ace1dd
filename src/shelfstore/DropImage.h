#pragma once

// Image data offered by a drag: which bytes to take, checked (notes/ImageImport) before
// anything decodes them.

#include <QByteArray>

#include <optional>

class QMimeData;

namespace DropImage {

// The PNG data, else the TIFF data, of mime; none when it offers neither. The data then pass
// ImageImport::pixelSize, whose refusal is thrown (AttachmentImportFailure).
std::optional<QByteArray> imageData(const QMimeData& mime);

} // namespace DropImage
