#pragma once

#include "platform/KeyAccess.h"
#include "platform/Services.h"
#include "platform/testing/FakeAutostart.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "platform/testing/FakeFocusedText.h"
#include "platform/testing/FakeFrontWindow.h"
#include "platform/testing/FakePrimarySelection.h"
#include "platform/testing/FakeProcessTable.h"
#include "platform/testing/InMemoryKeychain.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualPointerMotion.h"
#include "platform/testing/ManualTerminationRequests.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/MemoryPasteboard.h"
#include "platform/testing/RecordingDesktops.h"
#include "platform/testing/RecordingKeyboard.h"
#include "platform/testing/RecordingLauncher.h"
#include "platform/testing/RecordingOverlayWindows.h"
#include "platform/testing/RecordingSounds.h"
#include "platform/testing/RecordingSwipeGestures.h"
#include "platform/testing/RecordingSyntheticKeys.h"
#include "platform/testing/RecordingTmuxPanes.h"
#include "platform/testing/RecordingTrayIcon.h"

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
    std::shared_ptr<RecordingTmuxPanes> tmux = std::make_shared<RecordingTmuxPanes>();

    Services services() const
    {
        return Services{clock,    timers,  keychain, autostart, overlay,     launcher,  hotKeys,    keyTap, desktops,
                        windows,  swipes,  processes, tray, frontWindow, selection, pasteboard, keys,   sounds,
                        termination, desktopSettings, focusedText, keyAccess, pointerMotion, tmux};
    }
};

} // namespace platform
