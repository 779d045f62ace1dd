#pragma once

// The long-lived parts of the app that the settings pages use besides the
// preferences. The app builds it once and hands it to the settings window.
// Sections other components own arrive as factories, made when their page is
// first built; a missing factory leaves its page with a short notice.

#include "input/ShortcutBinding.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class LedgerStore;
class UsageState;
namespace platform {
class Clock;
class Launcher;
}

struct SettingsServices {
    // The capture section (the workspace tab's right column) and the Spaces section.
    std::function<QWidget*()> captureSection;
    std::function<QWidget*()> spacesSection;
    // The shortcuts section for these features (rebuilt when the features change).
    std::function<QWidget*(const QList<input::ShortcutFeature>& features)> shortcutsSection;
    // Restores the shortcut bindings (with "Restore Settings and Shortcuts").
    std::function<void()> restoreShortcuts;
    // Re-reads whether the app may use Accessibility (when a window becomes active).
    std::function<void()> refreshPermission;

    LedgerStore* ledger = nullptr;          // the usage page; none: a notice
    const UsageState* usage = nullptr;      // the ring strip; none: no strip
    const platform::Clock* clock = nullptr; // "now" for the usage page and the ring strip
    platform::Launcher* launcher = nullptr; // opening apps, web pages and folders

    QString dataFolder;     // "Open Local Data Folder"
    QString noticesFile;    // the third-party notices; empty or missing: no effect
};
