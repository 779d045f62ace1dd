#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/Desktops.h"
#include "platform/FocusedText.h"
#include "platform/FrontWindow.h"
#include "platform/Launcher.h"
#include "platform/Paths.h"
#include "platform/PointerMotion.h"
#include "platform/KeyAccess.h"
#include "platform/Keyboard.h"
#include "platform/ProcessTable.h"
#include "platform/Pasteboard.h"
#include "platform/PrimarySelection.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/Services.h"
#include "platform/SystemTrayIcon.h"
#include "platform/SwipeGestures.h"
#include "platform/Sounds.h"
#include "platform/SyntheticKeys.h"
#include "platform/TerminationRequests.h"
#include "platform/Timers.h"
#include "platform/Tmux.h"
#include "platform/x11/X11OverlayWindows.h"
#include "platform/x11/X11Facilities.h"

#include <QCoreApplication>

namespace platform {

Services makeLinuxServices()
{
    Services services;
    services.clock = std::make_shared<SystemClock>();
    services.timers = std::make_shared<QtTimerSource>();
    services.keychain = std::make_shared<SecretServiceKeychain>();
    services.autostart = std::make_shared<XdgAutostart>(QCoreApplication::applicationFilePath());
    services.overlay = makeOverlayWindows();
    services.launcher = std::make_shared<LinuxLauncher>();
    std::shared_ptr<GlobalHotKeys> hotKeys = makeX11HotKeys();
    services.hotKeys = hotKeys ? hotKeys : std::make_shared<UnavailableHotKeys>();
    std::shared_ptr<KeyEventTap> keyTap = makeX11KeyEventTap();
    services.keyTap = keyTap ? keyTap : std::make_shared<UnavailableKeyEventTap>();
    X11DesktopFacilities desktops = makeX11Desktops();
    services.desktops = desktops.desktops ? desktops.desktops : std::make_shared<UnavailableDesktops>();
    services.windows = desktops.windows ? desktops.windows : std::make_shared<UnavailableWindowList>();
    std::shared_ptr<SwipeGestures> swipes = makeX11SwipeGestures();
    services.swipes = swipes ? swipes : std::make_shared<UnavailableSwipeGestures>();
    services.processes = std::make_shared<ProcProcessTable>(ProcProcessTable::forCurrentUser());
    services.tray = std::make_shared<SystemTrayIcon>();
    std::shared_ptr<FrontWindow> frontWindow = makeX11FrontWindow();
    services.frontWindow = frontWindow ? frontWindow : std::make_shared<UnavailableFrontWindow>();
    std::shared_ptr<PrimarySelection> selection = makeX11PrimarySelection();
    services.selection = selection ? selection : std::make_shared<UnavailablePrimarySelection>();
    std::shared_ptr<Pasteboard> pasteboard = makeX11Pasteboard();
    services.pasteboard = pasteboard ? pasteboard : std::make_shared<QtPasteboard>();
    std::shared_ptr<SyntheticKeys> keys = makeX11SyntheticKeys();
    services.keys = keys ? keys : std::make_shared<UnavailableSyntheticKeys>();
    services.sounds = std::make_shared<CanberraSounds>();
    services.termination = std::make_shared<LinuxTerminationRequests>();
    services.desktopSettings = std::make_shared<XdgDesktopSettings>(configHome());
    std::shared_ptr<FocusedText> focusedText = makeAtspiFocusedText();
    services.focusedText = focusedText ? focusedText : std::make_shared<UnavailableFocusedText>();
    std::shared_ptr<KeyAccess> keyAccess = makeX11KeyAccess();
    services.keyAccess = keyAccess ? keyAccess : std::make_shared<FixedKeyAccess>(KeyAccessState());
    std::shared_ptr<PointerMotion> pointerMotion = makeX11PointerMotion();
    services.pointerMotion = pointerMotion ? pointerMotion : std::make_shared<UnavailablePointerMotion>();
    services.tmux = std::make_shared<LinuxTmuxPanes>();
    return services;
}

} // namespace platform
