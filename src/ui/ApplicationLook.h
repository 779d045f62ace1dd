#pragma once

// The one palette and style every window of the app is drawn with, whatever the
// desktop's theme: set once at start.

#include <QPalette>

namespace Palette {
// The app's own dark palette: every colour role of the active, inactive and disabled
// groups is set, so nothing of the desktop's theme shows through.
QPalette application();
// Sets the app's style (Fusion, drawn from the palette alone) and its palette, once at
// start (a QApplication exists). The desktop's palette is kept.
void installApplicationLook();
// The desktop's palette as it was before the app's own was set (the tray icon, which
// sits in the desktop's panel, takes its text colour).
QPalette desktop();
} // namespace Palette
