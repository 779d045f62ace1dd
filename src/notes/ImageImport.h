#pragma once

// The guards on every image that becomes an attachment, from the clipboard or a drop: refuse
// images that are too large or unreadable before anything decodes them, and turn any readable
// image into PNG. Stateless and safe on any thread; conversion decodes and may take a while, so
// it belongs on a worker thread. Refusals throw AttachmentImportFailure (unreadable, tooLarge).

#include "notes/AttachmentStore.h"

#include <QByteArray>
#include <QSize>

namespace ImageImport {

inline constexpr qint64 byteLimit = 32 * 1024 * 1024; // of offered data, and of the PNG made from it
inline constexpr qint64 pixelLimit = 24'000'000;

// The image's pixel size, read from its header without decoding. tooLarge above byteLimit of
// data or when width × height exceeds pixelLimit; unreadable when no image format reads it or
// its header gives no positive size.
QSize pixelSize(const QByteArray& data);

// PNG data of the image: PNG data is returned byte for byte, anything else is decoded (its first
// image) and encoded as PNG. The pixelSize() refusals; tooLarge for a PNG over byteLimit;
// unreadable when decoding or encoding fails.
QByteArray normalizedPNG(const QByteArray& data);

} // namespace ImageImport
