#pragma once

// Keeps a window wholly on the screen it shows on. A window shown again keeps the place it
// had, unless the screens changed meanwhile (a smaller size, another arrangement, a screen
// gone) and that place now lies partly or wholly off them: then it moves, and shrinks as far
// as its smallest size allows, into the free area (the screen less panels) of the screen that
// holds most of it, or the primary screen when none does. Called each time the window is shown.

class QRect;
class QScreen;
class QWidget;

namespace ScreenPlacement {

// The screen that holds most of the frame, or the primary screen when none holds any of it.
QScreen* screenFor(const QRect& frame);

// Before a window's first showing: centred in the free area of `screen` (the primary screen
// when none), and kept inside it.
void centre(QWidget& window, QScreen* screen = nullptr);

// Before each showing: moves (and shrinks) the window just enough that its frame lies inside
// the free area of the screen it shows on. Once the window is on screen, its frame (title bar
// and borders the window manager adds) counts; before its first showing only its own size does.
void keepOnScreen(QWidget& window);

// Before each showing of a window the window manager frames: keepOnScreen now, and again once
// the window manager has framed it and its title bar and borders are known.
void keepOnScreenOnceFramed(QWidget& window);

} // namespace ScreenPlacement
