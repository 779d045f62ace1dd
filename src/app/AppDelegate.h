#pragma once

#include "app/QuitCheck.h"
#include "app/Rosters.h"
#include "input/ShortcutBinding.h"
#include "platform/Services.h"
#include "usage/AgentSession.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class CatalogWiring;
class ClaudeProfile;
class SettingsWiring;
class LedgerStore;
class NotchViewModel;
class NotchWindowController;
class CaptureRouting;
class Preferences;
class TurnEventRoute;
class QSettings;
class ShelfWiring;
class SpacesWiring;
class SendRouting;
class StatusItemWiring;
class PlacedSessions;
class UsageProvider;
class UsageState;
namespace input {
class AccessibilityPermission;
class ShortcutService;
class ShortcutStore;
}
class UsageActionRoute;
class UsageStore;
class WorkspaceWiring;
class WebSessionProvider;
namespace web {
class WebPages;
}
class QNetworkAccessManager;
namespace platform {
class Clock;
class TimerHandle;
class TimerSource;
}

// What the composition root takes from outside the process; tests replace each part.
struct AppEnvironment {
    platform::Services services;        // every platform facility: main() passes the Linux set
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    QString home;                       // empty: the user's home folder
    QSettings* defaults = nullptr;      // null: the standard user-defaults file
    QString ledgerPath;                 // empty: "Ledger/ledger.json" in the data folder
    std::function<std::unique_ptr<QuitQuestion>()> makeQuitQuestion;  // null: the modal dialog
    std::function<void()> beep;         // null: the desktop's alert sound
    std::shared_ptr<web::WebPages> webPages;  // null: no web engine
};

// The composition root: builds every long-lived component once, in a fixed order,
// wires them together, keeps them for the life of the process and stops them on quit.
// The components are members in the order they are built, so they are destroyed in reverse.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(AppEnvironment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Runs the start-up once per process.
    void applicationDidFinishLaunching();
    // Stops every component that runs timers, watchers or child processes; once.
    void applicationWillTerminate();
    // Writes the notes and the composer draft at once (the desktop session is ending).
    void flushNotes();

    // The quit check: asks before unsaved work would be lost.
    TerminateReply shouldTerminate();
    // Quits when the quit check allows it.
    void requestQuit();
    // Another launch (or the desktop) asked to open the app again: show the settings.
    bool handleReopen();
    // The settings window and the welcome tour (the tray's menu calls these too).
    void showSettings();
    void showWelcome();
    SettingsWiring* settingsWiring() const { return m_settings.get(); }

    // Claude Code profiles below the home folder, the default first; computed once.
    const QList<ClaudeProfile>& claudeProfiles();

    NotchViewModel* notchModel() const;
    NotchWindowController* notchController() const { return m_notchController.get(); }
    UsageStore* store() const { return m_store.get(); }
    const MonitorRoster& monitors() const { return m_monitors; }
    Preferences* preferences() const { return m_preferences.get(); }
    LedgerStore* ledger() const { return m_ledger.get(); }
    StatusItemWiring* statusItem() const { return m_statusItem.get(); }
    input::AccessibilityPermission* permission() const { return m_permission.get(); }
    input::ShortcutService* shortcutService() const { return m_shortcutService.get(); }
    ShelfWiring* shelf() const { return m_shelf.get(); }
    WorkspaceWiring* workspace() const { return m_workspace.get(); }
    CatalogWiring* catalog() const { return m_catalog.get(); }

    // Acts on one triggered shortcut; a command whose target is missing or refuses beeps.
    void performShortcut(input::ShortcutCommand command);

    // Shows the workspace panel with no scope (the welcome tour asks for it too).
    void openWorkspacePanel();

    static constexpr int kDemoMomentDelayMs = 2000;
    static constexpr int kDemoWorkspaceDelayMs = 3000;
    static constexpr std::chrono::seconds kDiscoveryWait{8};

private:
    // The launch: one step per component, in the order of the members below; each returns
    // what it built and wires it to the components built before it.
    void startComponents();
    std::unique_ptr<NotchWindowController> buildNotch();
    std::vector<std::shared_ptr<WebSessionProvider>> buildWebSessionProviders();
    std::unique_ptr<UsageStore> buildUsageStore();
    std::unique_ptr<input::AccessibilityPermission> buildPermission();
    std::unique_ptr<SpacesWiring> buildSpaces();
    std::unique_ptr<WorkspaceWiring> buildWorkspace();
    std::unique_ptr<TurnEventRoute> buildTurnEvents();
    std::unique_ptr<ShelfWiring> buildShelf();
    std::unique_ptr<CatalogWiring> buildCatalog();
    void bindWorkspace();
    std::unique_ptr<CaptureRouting> buildCapture();
    std::unique_ptr<SendRouting> buildSend();
    void startShortcuts();
    std::unique_ptr<SettingsWiring> buildSettings();
    std::unique_ptr<StatusItemWiring> buildStatusItem();
    // Feeds the usage state from the store, starts it and routes the notch's actions to it.
    void startUsage();
    // Lists the network calls of the web-session site an address belongs to, on request.
    void startDiscovery();
    // The last steps of both launches: the demo workspace, the session monitors, the notch.
    void finishLaunch(NotchWindowController& notch);
    MonitorRoster buildMonitors();

    void stopComponents();
    // A signal ends the process through the same stop as a quit; a logout saves first.
    void wireTermination();
    // Demo readings in the usage state and, a moment later, a demo moment in the notch.
    void startDemonstration();
    void showDemoMoments();
    platform::Clock& clock() const;
    platform::TimerSource& timers() const;
    QSettings& defaults();
    QString home() const;
    std::vector<std::shared_ptr<UsageProvider>> makeUsageProviders();
    // Adds or removes one feature's shortcuts; re-registers only when the set changed.
    void setShortcutFeature(input::ShortcutFeature feature, bool on);
    void beep();

    AppEnvironment m_environment;
    std::unique_ptr<QSettings> m_ownDefaults;
    bool m_productsStarted = false;
    bool m_stopped = false;
    std::unique_ptr<QList<ClaudeProfile>> m_claudeProfiles;
    std::unique_ptr<QuitQuestion> m_quitQuestion;

    // The components, in the order they are built (so destroyed in reverse). Callbacks
    // between them hold plain pointers: they all live until the delegate goes, and none is
    // called while they are destroyed. A guard stays only where a call can come later than
    // its target (a timer, a coroutine).
    // What the windows show of the usage (readings, refreshing, sessions, thread names).
    std::unique_ptr<UsageState> m_usage;
    // The monitors' sessions, placed and merged into the usage state.
    std::unique_ptr<PlacedSessions> m_sessions;
    std::unique_ptr<NotchWindowController> m_notchController;  // owns the notch's view model
    std::unique_ptr<platform::TimerHandle> m_demoMoment;
    std::vector<std::shared_ptr<WebSessionProvider>> m_webSessionProviders;
    std::unique_ptr<Preferences> m_preferences;
    // The providers inside the store use the network session: the store goes first.
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<UsageStore> m_store;
    std::unique_ptr<LedgerStore> m_ledger;
    std::unique_ptr<input::AccessibilityPermission> m_permission;
    std::unique_ptr<input::ShortcutStore> m_shortcutStore;
    std::unique_ptr<input::ShortcutService> m_shortcutService;
    std::unique_ptr<SpacesWiring> m_spaces;
    std::unique_ptr<WorkspaceWiring> m_workspace;
    // Finished turns and sessions that need the user, announced beside the notch.
    std::unique_ptr<TurnEventRoute> m_turnEvents;
    std::unique_ptr<ShelfWiring> m_shelf;
    // The project catalog, read from the agents' history and fed the live sessions.
    std::unique_ptr<CatalogWiring> m_catalog;
    // The capture of selected text into the notes and sending text to agents.
    std::unique_ptr<CaptureRouting> m_capture;
    std::unique_ptr<SendRouting> m_send;
    std::unique_ptr<SettingsWiring> m_settings;  // the settings, what's-new and welcome windows
    // The tray icon and its panel.
    std::unique_ptr<StatusItemWiring> m_statusItem;
    // The notch's refresh and sign-in actions, and the sign-in moments.
    std::unique_ptr<UsageActionRoute> m_usageActions;
    std::unique_ptr<platform::TimerHandle> m_demoWorkspace;
    MonitorRoster m_monitors;
};
