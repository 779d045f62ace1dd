#pragma once

#include <memory>

namespace platform {

class Autostart;
class Clock;
class DesktopSettings;
class FocusedText;
class Desktops;
class FrontWindow;
class GlobalHotKeys;
class KeyAccess;
class KeyEventTap;
class Keychain;
class OverlayWindows;
class PointerMotion;
class Launcher;
class ProcessTable;
class SwipeGestures;
class Pasteboard;
class PrimarySelection;
class Sounds;
class SyntheticKeys;
class TerminationRequests;
class TimerSource;
class TmuxPanes;
class TrayIcon;
class WindowList;

// Every platform facility the app uses, chosen in one place: the executable builds the
// Linux set (makeLinuxServices), tests build doubles. Components never pick an
// implementation themselves; each takes the parts it uses through its constructor.
struct Services {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<TimerSource> timers;
    std::shared_ptr<Keychain> keychain;
    std::shared_ptr<Autostart> autostart;
    std::shared_ptr<OverlayWindows> overlay;
    std::shared_ptr<Launcher> launcher;        // terminals and desktop entries
    // Global hot keys and the raw key stream; refusing stand-ins outside X11.
    std::shared_ptr<GlobalHotKeys> hotKeys;
    std::shared_ptr<KeyEventTap> keyTap;
    // Virtual desktops, the windows on them and touchpad swipes; unavailable stand-ins
    // outside X11.
    std::shared_ptr<Desktops> desktops;
    std::shared_ptr<WindowList> windows;
    std::shared_ptr<SwipeGestures> swipes;
    // Our own user's processes and their listening ports (/proc).
    std::shared_ptr<ProcessTable> processes;
    // The app's icon in the system tray.
    std::shared_ptr<TrayIcon> tray;
    // The windows in front, the selection, the clipboard, posted keys and event sounds:
    // selection capture and delivery into other applications' windows.
    std::shared_ptr<FrontWindow> frontWindow;
    std::shared_ptr<PrimarySelection> selection;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<SyntheticKeys> keys;
    std::shared_ptr<Sounds> sounds;
    // Requests to end the process (signals) or to save before the desktop session ends.
    std::shared_ptr<TerminationRequests> termination;
    // What the desktop asks of our look: reduced motion, followed while we run.
    std::shared_ptr<DesktopSettings> desktopSettings;
    // Whether an application's focus is in an editable text (the accessibility bus).
    std::shared_ptr<FocusedText> focusedText;
    // Whether keys may be posted and watched at all (XTEST, XInput 2 raw events).
    std::shared_ptr<KeyAccess> keyAccess;
    // The pointer's next movement (XInput 2 raw motion), for the notch's pointer watch.
    std::shared_ptr<PointerMotion> pointerMotion;
    // Panes of the person's tmux servers: text typed into an agent's pane without raising it.
    std::shared_ptr<TmuxPanes> tmux;
};

// The real facilities of a Linux desktop. Call once, from main(), after the Qt
// application object exists.
Services makeLinuxServices();

} // namespace platform
