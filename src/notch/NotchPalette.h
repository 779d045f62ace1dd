#pragma once

// The colours the notch draws with: black surfaces, white primary text,
// greys for secondary text, borders and tracks, and the three usage colours.

#include <QColor>

namespace NotchPalette {

inline QColor black() { return QColor(0, 0, 0); }
inline QColor surfaceBlack() { return QColor(0, 0, 0); }
inline QColor white() { return QColor(255, 255, 255); }
inline QColor grey45() { return QColor(45, 45, 45); }
inline QColor grey48() { return QColor(48, 48, 48); }
inline QColor grey128() { return QColor(128, 128, 128); }
inline QColor green() { return QColor(0x00, 0xFF, 0x88); }
inline QColor yellow() { return QColor(0xF2, 0xFF, 0x00); }
inline QColor orange() { return QColor(0xFF, 0x3F, 0x00); }

} // namespace NotchPalette
