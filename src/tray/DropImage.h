#pragma once

// Image data offered by a drag or the clipboard: which bytes to take, the size check that
// refuses huge images before anything decodes them, and the conversion to PNG.
// The checks read only the image header; conversion decodes and may take a while, so it
// belongs on a worker thread.

#include "notes/AttachmentStore.h"

#include <QByteArray>
#include <QSize>

#include <optional>

class QMimeData;

namespace DropImage {

constexpr qint64 dataLimit = 32 * 1024 * 1024;  // 32 MiB of offered data or of PNG
constexpr qint64 pixelLimit = 24'000'000;

// The PNG data, else the TIFF data, of mime; none when it offers neither. The data then
// pass pixelSize(), whose refusal is thrown (AttachmentImportFailure).
std::optional<QByteArray> imageData(const QMimeData& mime);

// The image's pixel size from its header. Throws AttachmentImportFailure: tooLarge above
// 32 MiB of data or when width > 24,000,000 / height; unreadable when the header gives no
// positive size.
QSize pixelSize(const QByteArray& data);

// PNG data of the image: PNG stays as it is, anything else is decoded (first image) and
// re-encoded as PNG. Throws AttachmentImportFailure: the pixelSize() refusals, tooLarge
// for a PNG result above 32 MiB, unreadable when decoding or encoding fails.
QByteArray normalizedPNG(const QByteArray& data);

} // namespace DropImage
