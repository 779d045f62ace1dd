#include "app/SettingsWiring.h"

#include "core/Preferences.h"
#include "input/AccessibilityPermission.h"
#include "input/ShortcutService.h"
#include "input/ShortcutStore.h"
#include "input/views/ShortcutsSettingsSection.h"
#include "input/SpacesCoordinator.h"
#include "input/views/SpacesSettingsSection.h"
#include "notch/NotchWindowController.h"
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

SettingsWiring::SettingsWiring(Parts parts, QObject* parent)
    : QObject(parent), m_timers(parts.timers)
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
    services.captureSection = [self]() -> QWidget* {
        return self && self->captureSection ? self->captureSection() : nullptr;
    };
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
    m_welcome->onOpenSettings = [self] {
        if (self)
            self->showSettings();
    };
    m_welcome->onOpenWorkspace = [self] {
        if (self && self->openWorkspace)
            self->openWorkspace();
    };
}

SettingsWiring::~SettingsWiring() = default;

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
