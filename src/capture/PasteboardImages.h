#pragma once

// The guards on every image that enters from the clipboard or a drop: find image data,
// refuse images that are too large or unreadable, and turn any readable image into PNG.
// Stateless; safe on any thread except pasteboardImageData (the clipboard's thread).
// Refusals throw AttachmentImportFailure with unreadable or tooLarge.

#include <QByteArray>

#include <optional>

namespace platform {
class Pasteboard;
}

namespace capture {

inline constexpr qint64 imageByteLimit = 33'554'432; // 32 MiB
inline constexpr qint64 imagePixelLimit = 24'000'000;

// PNG data when the clipboard offers it, else TIFF, checked; none without either.
std::optional<QByteArray> pasteboardImageData(platform::Pasteboard& pasteboard);
// The same image as PNG; PNG data is returned byte for byte.
QByteArray normalizedPNGData(const QByteArray& data);
// Reads the pixel size (without decoding) and enforces the limits.
void imagePixelSize(const QByteArray& data);

} // namespace capture
