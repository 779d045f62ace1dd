#pragma once

// The settings window, the what's-new window and the welcome tour as the app
// builds them at launch: the updater, the remembered tab, the usage store's
// provider operations, and the sections other components own. The tray, the
// notch and a second launch open the settings through showSettings().

#include <QObject>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class LedgerStore;
class UsageState;
class NotchWindowController;
class Preferences;
class QSettings;
class SettingsNavigation;
class SettingsWindowController;
class Updater;
class UsageStore;
class WelcomeWindowController;
class WhatsNewWindowController;
namespace input {
class AccessibilityPermission;
class ShortcutService;
class ShortcutStore;
class SpacesCoordinator;
}
namespace platform {
class Clock;
class Launcher;
class OverlayWindows;
class TimerHandle;
class TimerSource;
}

class SettingsWiring final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        Preferences& preferences;
        QSettings& defaults;
        const platform::Clock& clock;
        platform::TimerSource& timers;
        platform::Launcher& launcher;
        UsageStore* store = nullptr;
        LedgerStore* ledger = nullptr;
        const UsageState* usage = nullptr;  // the ring strip; none: no strip
        input::ShortcutStore* shortcuts = nullptr;
        input::ShortcutService* shortcutService = nullptr;
        input::AccessibilityPermission* permission = nullptr;
        input::SpacesCoordinator* spaces = nullptr;  // the Spaces page; none: a notice
        // Gives the settings window its taskbar entry as the app presence says; none: always one.
        platform::OverlayWindows* overlay = nullptr;
        // The capture section (built by the capture wiring), made when its page is first shown.
        std::function<QWidget*()> captureSection;
        // Opens the notes workspace (the tour's "Open the Workspace").
        std::function<void()> openWorkspace;
    };

    // How long after an empty what's-new check the first launch's tour opens.
    static constexpr std::chrono::milliseconds kWelcomeDelay{600};

    explicit SettingsWiring(Parts parts, QObject* parent = nullptr);
    ~SettingsWiring() override;

    // As the parts gave them.
    const std::function<QWidget*()> captureSection;
    const std::function<void()> openWorkspace;

    // Shows what's new for a new version; on the first launch the tour follows.
    void launch(bool isFirstLaunch);
    // The notch's "Settings…" and orb, and "Explore Tallyvane" from its menu.
    void wireNotch(NotchWindowController& notch);
    void showSettings();
    void showWelcome();

    SettingsWindowController& settings() const { return *m_settings; }
    WelcomeWindowController& welcome() const { return *m_welcome; }
    WhatsNewWindowController& whatsNew() const { return *m_whatsNew; }
    Updater& updater() const { return *m_updater; }

private:
    void followPresence(Preferences& preferences, platform::OverlayWindows& overlay);
    void applyTaskbarEntry();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<SettingsNavigation> m_navigation;
    std::unique_ptr<SettingsWindowController> m_settings;
    std::unique_ptr<WhatsNewWindowController> m_whatsNew;
    std::unique_ptr<WelcomeWindowController> m_welcome;
    platform::TimerSource& m_timers;
    std::unique_ptr<platform::TimerHandle> m_welcomeTimer;
    QPointer<Preferences> m_presence;
    platform::OverlayWindows* m_overlay = nullptr;
    QSet<QObject*> m_shown;  // the settings window once the window manager showed it
};
