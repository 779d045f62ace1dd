#pragma once

// The keys every window of the settings library answers as a desktop window does: Escape
// (when no control of it took the key first) and Ctrl+W, the desktop's Close, close it;
// also without a window manager, where there is no close button.

#include <functional>

class QWidget;

namespace WindowKeys {

// Escape and Ctrl+W run close (or close the window when it is empty).
void closeOnEscape(QWidget& window, std::function<void()> close = {});
// Gives the keyboard focus to first when no control of the window holds it yet (its
// controls then answer Tab, the arrows and Space at once, no click needed); a window not yet
// on screen asks for the keyboard again when it comes on screen.
void focusFirst(QWidget& window, QWidget* first);

} // namespace WindowKeys
