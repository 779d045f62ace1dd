#include "app/SettingsWiring.h"

#include "core/Preferences.h"
#include "input/AccessibilityPermission.h"
#include "input/ShortcutService.h"
#include "input/ShortcutStore.h"
#include "inputviews/ShortcutsSettingsSection.h"
#include "input/SpacesCoordinator.h"
#include "inputviews/SpacesSettingsSection.h"
#include "notch/NotchWindowController.h"
#include "platform/OverlayWindows.h"
#include "platform/Paths.h"
#include "platform/Timers.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindowController.h"
#include "settings/Updater.h"
#include "settings/WelcomeWindow.h"
#include "settings/WhatsNewWindow.h"
#include "usage/UsageStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QWindow>

SettingsWiring::SettingsWiring(Parts parts, QObject* parent)
    : QObject(parent), captureSection(parts.captureSection), openWorkspace(parts.openWorkspace), m_timers(parts.timers)
{
    // No update framework exists for a build installed from source: unavailable.
    m_updater = std::make_unique<Updater>();
    m_navigation = std::make_unique<SettingsNavigation>(parts.defaults);

    QPointer<UsageStore> store(parts.store);
    ProviderActions actions;
    actions.providers = [store] { return store ? store->providerSummaries() : QList<ProviderSummary>{}; };
    actions.signOut = [store](const QString& id) {
        if (store)
            store->signOut(id);
    };
    actions.signIn = [store](const QString& id) { return store ? store->connectProvider(id) : false; };
    actions.switchAccount = [store](const QString& id) { return store ? store->signIn(id) : false; };
    actions.retry = [store](const QString& id) {
        if (store)
            store->retry(id);
    };

    SettingsServices services;
    QPointer<SettingsWiring> self(this);
    services.captureSection = captureSection;
    if (parts.spaces && parts.permission) {
        Preferences* preferences = &parts.preferences;
        input::AccessibilityPermission* permission = parts.permission;
        QPointer<input::SpacesCoordinator> spaces(parts.spaces);
        services.spacesSection = [preferences, permission, spaces]() -> QWidget* {
            return spaces ? new input::SpacesSettingsSection(*preferences, *permission, *spaces) : nullptr;
        };
    }
    if (parts.shortcuts && parts.shortcutService && parts.permission) {
        input::ShortcutStore* shortcuts = parts.shortcuts;
        input::ShortcutService* service = parts.shortcutService;
        input::AccessibilityPermission* permission = parts.permission;
        services.shortcutsSection = [shortcuts, service, permission](const QList<input::ShortcutFeature>& features) {
            return new input::ShortcutsSettingsSection(*shortcuts, *service, *permission, features);
        };
        services.restoreShortcuts = [shortcuts] { shortcuts->restoreDefaults(); };
        services.refreshPermission = [permission] { permission->refresh(); };
    }
    services.ledger = parts.ledger;
    services.usage = parts.usage;
    services.clock = &parts.clock;
    services.launcher = &parts.launcher;
    services.dataFolder = platform::dataFolder();
    services.noticesFile = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ThirdPartyNotices.txt"));

    m_settings = std::make_unique<SettingsWindowController>(parts.preferences, std::move(actions), *m_updater,
                                                            std::move(services), *m_navigation);
    m_whatsNew = std::make_unique<WhatsNewWindowController>(parts.preferences, appVersion());
    m_welcome = std::make_unique<WelcomeWindowController>(parts.preferences);
    if (parts.overlay)
        followPresence(parts.preferences, *parts.overlay);
    m_welcome->onOpenSettings = [self] {
        if (self)
            self->showSettings();
    };
    m_welcome->onOpenWorkspace = openWorkspace;
}

SettingsWiring::~SettingsWiring() = default;

void SettingsWiring::followPresence(Preferences& preferences, platform::OverlayWindows& overlay)
{
    // The presence's "taskbar" is the settings window's entry: stated before every show, and
    // again once the window manager shows the window (it may drop the states of a window it
    // withdrew after they were written), and at once when the presence changes.
    m_presence = &preferences;
    m_overlay = &overlay;
    m_settings->beforeShow = [this](QWidget& window) {
        window.windowHandle()->installEventFilter(this);
        m_shown.remove(window.windowHandle());
        applyTaskbarEntry();
    };
    connect(&preferences, &Preferences::appPresenceChanged, this, &SettingsWiring::applyTaskbarEntry);
}

void SettingsWiring::applyTaskbarEntry()
{
    QWidget* window = m_settings->window();
    if (!m_presence || !m_overlay || !window || !window->windowHandle())
        return;
    const bool listed = m_presence->appPresence().activationPolicy() == AppPresence::ActivationPolicy::Regular;
    m_overlay->setTaskbarEntry(window->windowHandle(), listed);
}

bool SettingsWiring::eventFilter(QObject* watched, QEvent* event)
{
    // Once per showing, when the window manager has shown the window.
    auto* window = qobject_cast<QWindow*>(watched);
    if (event->type() == QEvent::Expose && window && window->isExposed() && !m_shown.contains(window)) {
        m_shown.insert(window);
        applyTaskbarEntry();
    }
    return QObject::eventFilter(watched, event);
}

void SettingsWiring::launch(bool isFirstLaunch)
{
    QPointer<SettingsWiring> self(this);
    m_whatsNew->onDismiss = [self, isFirstLaunch] {
        if (self && isFirstLaunch)
            self->showWelcome();
    };
    if (!m_whatsNew->show() && isFirstLaunch) {
        m_welcomeTimer = m_timers.singleShot(kWelcomeDelay, [self] {
            if (self)
                self->showWelcome();
        });
    }
}

void SettingsWiring::wireNotch(NotchWindowController& notch)
{
    QPointer<SettingsWiring> self(this);
    notch.onOpenSettings = [self] {
        if (self)
            self->showSettings();
    };
    notch.onExplore = [self] {
        if (self)
            self->showWelcome();
    };
}

void SettingsWiring::showSettings()
{
    m_settings->show();
}

void SettingsWiring::showWelcome()
{
    m_welcome->show();
}

#include "moc_SettingsWiring.cpp"
