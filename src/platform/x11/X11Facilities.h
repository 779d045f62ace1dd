#pragma once

// The X11 back end: the facilities over the X server, each on a display connection of its own,
// made once by the Linux services (LinuxServices.cpp) and by the X11 tests. Each is null where
// its part of X is missing; the services then use the interface's unavailable form, except for
// the pasteboard, which falls back to Qt's clipboard (QtPasteboard), and key access, which falls
// back to a fixed answer (FixedKeyAccess).

#include "platform/Desktops.h"
#include "platform/FrontWindow.h"
#include "platform/KeyAccess.h"
#include "platform/Keyboard.h"
#include "platform/Pasteboard.h"
#include "platform/PointerMotion.h"
#include "platform/PrimarySelection.h"
#include "platform/SwipeGestures.h"
#include "platform/SyntheticKeys.h"

#include <memory>

namespace platform {

// The X11 implementations over one display connection of their own, the same object
// behind both interfaces. Null outside an X11 session or when the display cannot be
// opened.
struct X11DesktopFacilities {
    std::shared_ptr<Desktops> desktops;
    std::shared_ptr<WindowList> windows;
};
X11DesktopFacilities makeX11Desktops();

// The X11 implementation (its own display connection); null outside an X11 session or
// without a display.
std::unique_ptr<FrontWindow> makeX11FrontWindow();

// The X display's answer, asked on a connection of our own, again whenever a screen is
// added or removed; null outside an X11 session.
std::unique_ptr<KeyAccess> makeX11KeyAccess();

// The X11 implementations (each keeps its own display connection). Null on a session
// that is not X11 or when the display cannot be opened.
std::unique_ptr<GlobalHotKeys> makeX11HotKeys();
std::unique_ptr<KeyEventTap> makeX11KeyEventTap();

// CLIPBOARD read on a display connection of our own with fresh time stamps, its changes
// counted from the server's ownership notices, written through Qt. Null outside an X11
// session or without the XFIXES extension.
std::unique_ptr<Pasteboard> makeX11Pasteboard();

// XInput 2 raw motion on the root window, selected only while armed; null on a session
// that is not X11 or without XInput 2.
std::unique_ptr<PointerMotion> makeX11PointerMotion();

// PRIMARY on the X server, read on a connection of our own; null outside an X11 session.
std::unique_ptr<PrimarySelection> makeX11PrimarySelection();

// The X11 implementation (XInput 2.4 gesture grabs on the root window). Null outside an
// X11 session or when the display cannot be opened; unavailable where the server has no
// gesture support.
std::unique_ptr<SwipeGestures> makeX11SwipeGestures();

// XTest on its own display connection; null outside an X11 session, without a display or
// without the XTEST extension.
std::unique_ptr<SyntheticKeys> makeX11SyntheticKeys();

} // namespace platform
