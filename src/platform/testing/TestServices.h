#pragma once

#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/Desktops.h"
#include "platform/FocusedText.h"
#include "platform/FrontWindow.h"
#include "platform/testing/InMemoryKeychain.h"
#include "platform/KeyAccess.h"
#include "platform/OverlayWindows.h"
#include "platform/PointerMotion.h"
#include "platform/Launcher.h"
#include "platform/ProcessTable.h"
#include "platform/Keyboard.h"
#include "platform/Pasteboard.h"
#include "platform/PrimarySelection.h"
#include "platform/Services.h"
#include "platform/SwipeGestures.h"
#include "platform/Sounds.h"
#include "platform/SyntheticKeys.h"
#include "platform/TerminationRequests.h"
#include "platform/Timers.h"
#include "platform/TrayIcon.h"

namespace platform {

// The test set: every facility is a double the test drives and inspects.
struct TestServices {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<FakeAutostart> autostart = std::make_shared<FakeAutostart>();
    std::shared_ptr<RecordingOverlayWindows> overlay = std::make_shared<RecordingOverlayWindows>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<RecordingHotKeys> hotKeys = std::make_shared<RecordingHotKeys>();
    std::shared_ptr<RecordingKeyEventTap> keyTap = std::make_shared<RecordingKeyEventTap>();
    std::shared_ptr<RecordingDesktops> desktops = std::make_shared<RecordingDesktops>();
    std::shared_ptr<RecordingWindowList> windows = std::make_shared<RecordingWindowList>();
    std::shared_ptr<RecordingSwipeGestures> swipes = std::make_shared<RecordingSwipeGestures>();
    std::shared_ptr<FakeProcessTable> processes = std::make_shared<FakeProcessTable>();
    std::shared_ptr<RecordingTrayIcon> tray = std::make_shared<RecordingTrayIcon>();

    std::shared_ptr<FakeFrontWindow> frontWindow = std::make_shared<FakeFrontWindow>();
    std::shared_ptr<FakePrimarySelection> selection = std::make_shared<FakePrimarySelection>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<RecordingSyntheticKeys> keys = std::make_shared<RecordingSyntheticKeys>();
    std::shared_ptr<RecordingSounds> sounds = std::make_shared<RecordingSounds>();
    std::shared_ptr<ManualTerminationRequests> termination = std::make_shared<ManualTerminationRequests>();
    std::shared_ptr<FakeDesktopSettings> desktopSettings = std::make_shared<FakeDesktopSettings>();
    std::shared_ptr<FakeFocusedText> focusedText = std::make_shared<FakeFocusedText>();
    std::shared_ptr<FixedKeyAccess> keyAccess = std::make_shared<FixedKeyAccess>();
    // Unavailable until a test says otherwise: the notch's pointer tick then never rests.
    std::shared_ptr<ManualPointerMotion> pointerMotion = std::make_shared<ManualPointerMotion>();

    Services services() const
    {
        return Services{clock,    timers,  keychain, autostart, overlay,     launcher,  hotKeys,    keyTap, desktops,
                        windows,  swipes,  processes, tray, frontWindow, selection, pasteboard, keys,   sounds,
                        termination, desktopSettings, focusedText, keyAccess, pointerMotion};
    }
};

} // namespace platform
