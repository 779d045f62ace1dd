#pragma once

// An image on the clipboard, found and checked (notes/ImageImport) before it becomes an
// attachment. Called on the clipboard's thread.

#include <QByteArray>

#include <optional>

namespace platform {
class Pasteboard;
}

namespace capture {

// PNG data when the clipboard offers it, else TIFF, checked by ImageImport::pixelSize (whose
// refusals it throws); none without either.
std::optional<QByteArray> pasteboardImageData(platform::Pasteboard& pasteboard);

} // namespace capture
