#pragma once

// The tray icon and its panel inside the app: the panel's model on the
// shared readings and sessions, the ledger and the Spaces; the icon's working
// flag from the sessions and readings; its Space number; installing or removing
// it as the app-presence preference says; and the callbacks that lead from
// the panel to the settings, the notes, sign-in and the ledger's days.

#include "core/AppPresence.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class LedgerStore;
class MenuBarPanelController;
class MenuBarPanelModel;
class NotchWindowController;
class Preferences;
class SpacesWiring;
class StatusItemController;
class UsageState;
namespace platform {
class Clock;
class DesktopSettings;
class OverlayWindows;
class TimerSource;
class TrayIcon;
}

class StatusItemWiring : public QObject {
    Q_OBJECT
public:
    struct Parts {
        platform::TrayIcon& tray;
        platform::OverlayWindows& overlay;
        platform::TimerSource& timers;
        const platform::Clock& clock;
        platform::DesktopSettings& desktopSettings;
        NotchWindowController& notch;  // where the panel's notes and sign-in rows lead
        const UsageState& usage;
        LedgerStore& ledger;
        Preferences* preferences = nullptr;  // none (the demonstration): the icon always shows
        SpacesWiring* spaces = nullptr;
        std::function<void()> openSettings;
        std::function<void()> explore;
        std::function<void()> quit;
    };

    explicit StatusItemWiring(Parts parts, QObject* parent = nullptr);
    ~StatusItemWiring() override;

    // Subscribes to the sources; each applies its current value at once.
    void wire();

    StatusItemController& statusItem() { return *m_statusItem; }
    MenuBarPanelController& panel() { return *m_panel; }
    MenuBarPanelModel& model() { return *m_model; }

    // Whether any provider shown in the notch has a busy agent.
    void updateStatusItem();
    void setSpaceNumber(std::optional<int> number);
    void applyPresence(AppPresence presence);

private:
    Parts m_parts;
    std::unique_ptr<MenuBarPanelModel> m_model;
    std::unique_ptr<MenuBarPanelController> m_panel;
    std::unique_ptr<StatusItemController> m_statusItem;
};
