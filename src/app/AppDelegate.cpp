#include "app/AppDelegate.h"

#include "app/AppMemory.h"
#include "app/CaptureRouting.h"
#include "app/CatalogWiring.h"
#include "app/SendRouting.h"
#include "app/Rosters.h"
#include "app/SettingsWiring.h"
#include "app/ShelfWiring.h"
#include "app/SpacesWiring.h"
#include "app/StatusItemWiring.h"
#include "app/TurnEventRoute.h"
#include "app/UsageActionRoute.h"
#include "app/WorkspaceWiring.h"
#include "workspace/WorkspaceViewModel.h"
#include "shelfstore/ShelfStore.h"
#include "workspace/WorkspaceWindowController.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "input/AccessibilityPermission.h"
#include "inputviews/CaptureSettingsSection.h"
#include "input/ShortcutService.h"
#include "input/ShortcutStore.h"
#include "ledger/LedgerStore.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/Clock.h"
#include "core/UserDefaults.h"
#include "claudeprofiles/ClaudeProfiles.h"
#if TV_WEB_SESSIONS
#include "providers/web/WebSessionProvider.h"
#endif
#include "sessions/PlacedSessions.h"
#include "usage/UsageArchive.h"
#include "usage/UsageState.h"
#include "usage/UsageStore.h"
#include "usage/UsageTexts.h"
#include "notes/WorkspaceStore.h"
#include "platform/TerminationRequests.h"
#include "platform/Timers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QSettings>

#include <algorithm>

namespace {

bool switchedOn(const QProcessEnvironment& variables, const QString& name)
{
    return variables.contains(name) && variables.value(name) == QStringLiteral("1");
}

} // namespace

AppDelegate::AppDelegate(AppEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
}

AppDelegate::~AppDelegate() = default;

NotchViewModel* AppDelegate::notchModel() const
{
    return m_notchController ? m_notchController->model() : nullptr;
}

QSettings& AppDelegate::defaults()
{
    if (m_environment.defaults)
        return *m_environment.defaults;
    if (!m_ownDefaults)
        m_ownDefaults = openUserDefaults();
    return *m_ownDefaults;
}

QString AppDelegate::home() const
{
    return m_environment.home.isEmpty() ? QDir::homePath() : m_environment.home;
}

const QList<ClaudeProfile>& AppDelegate::claudeProfiles()
{
    if (!m_claudeProfiles)
        m_claudeProfiles = std::make_unique<QList<ClaudeProfile>>(ClaudeProfile::discover(home()));
    return *m_claudeProfiles;
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_productsStarted)
        return;
    startComponents();
    wireTermination();
    qCInfo(Log::app, "launch finished");
}

void AppDelegate::startComponents()
{
    m_productsStarted = true;
    m_usage = std::make_unique<UsageState>();
    m_sessions = std::make_unique<PlacedSessions>(*m_usage);
    m_notchController = buildNotch();
    if (switchedOn(m_environment.variables, QStringLiteral("TALLYVANE_DEMO"))) {
        startDemonstration();
        finishLaunch(*m_notchController);
        return;
    }
    m_webSessionProviders = buildWebSessionProviders();
    m_preferences = std::make_unique<Preferences>(defaults(), *m_environment.services.autostart);
    m_store = buildUsageStore();
    m_ledger = std::make_unique<LedgerStore>(
        m_environment.ledgerPath.isEmpty() ? LedgerStore::defaultPath() : m_environment.ledgerPath, clock());
    appmemory::releaseAfterRefreshes(*m_ledger);
    m_permission = buildPermission();
    m_shortcutStore = std::make_unique<input::ShortcutStore>(defaults());
    m_shortcutService = std::make_unique<input::ShortcutService>(*m_shortcutStore, *m_permission,
                                                                 *m_environment.services.hotKeys,
                                                                 *m_environment.services.keyTap);
    m_spaces = buildSpaces();
    m_workspace = buildWorkspace();
    m_turnEvents = buildTurnEvents();
    m_shelf = buildShelf();
    m_catalog = buildCatalog();
    bindWorkspace();
    m_capture = buildCapture();
    m_send = buildSend();
    startShortcuts();
    m_settings = buildSettings();
    m_statusItem = buildStatusItem();
    startUsage();
    startDiscovery();
    finishLaunch(*m_notchController);
}

// The notch window controller (it creates the notch's model, which shows the usage state);
// started last.
std::unique_ptr<NotchWindowController> AppDelegate::buildNotch()
{
    const platform::Services& services = m_environment.services;
    auto notch = std::make_unique<NotchWindowController>(
        NotchWindowController::Services{*services.overlay, timers(), clock(), *services.desktopSettings, {}, {},
                                        services.pointerMotion.get()});
    notch->model()->follow(*m_usage);
    notch->onQuit = [this] { requestQuit(); };
    return notch;
}

// One provider and one sign-in item in the notch's menu per web-session site (none is
// configured); none at all in a build without the web-session providers.
std::vector<std::shared_ptr<WebSessionProvider>> AppDelegate::buildWebSessionProviders()
{
#if !TV_WEB_SESSIONS
    return {};
#else
    if (!m_environment.webPages)
        m_environment.webPages = std::make_shared<web::UnavailableWebPages>();
    std::vector<std::shared_ptr<WebSessionProvider>> providers =
        makeWebSessionProviders(webSessionSites(), {*m_environment.webPages, defaults(), timers()});
    for (const std::shared_ptr<WebSessionProvider>& provider : providers) {
        std::weak_ptr<WebSessionProvider> weakProvider = provider;
        m_notchController->signInItems.append(
            {QStringLiteral("Sign in to ") + provider->displayName() + QStringLiteral("…"), [weakProvider] {
                 if (const auto alive = weakProvider.lock())
                     alive->presentSignIn();
             }});
    }
    return providers;
#endif
}

// The refresh scheduler over every provider (the web-session ones last); the notch takes
// its edge from the preferences once they exist.
std::unique_ptr<UsageStore> AppDelegate::buildUsageStore()
{
    const platform::Services& services = m_environment.services;
    std::vector<std::shared_ptr<UsageProvider>> providers = makeUsageProviders();
#if TV_WEB_SESSIONS
    providers.insert(providers.end(), m_webSessionProviders.begin(), m_webSessionProviders.end());
#endif
    auto store = std::make_unique<UsageStore>(providers, UsageArchive(defaults()),
                                              m_preferences->disconnectedProviders(), UsageStoreIntervals{60, 300, 900},
                                              UsageStoreEnvironment{*services.clock, *services.timers, *services.launcher});
    m_notchController->model()->setEdge(NotchEdge::fromRawValue(m_preferences->notchEdge()).value_or(NotchEdge::Right));
    // The updater has no Linux counterpart here (it reports itself unavailable).
    return store;
}

// The key access watcher (XTEST and XInput 2, asked of the display, never polled).
std::unique_ptr<input::AccessibilityPermission> AppDelegate::buildPermission()
{
    const platform::Services& services = m_environment.services;
    return services.keyAccess ? std::make_unique<input::AccessibilityPermission>(*services.keyAccess)
                              : std::make_unique<input::AccessibilityPermission>([] { return false; });
}

// Space switching: the coordinator with the shared engine, its menu and the sessions' places.
std::unique_ptr<SpacesWiring> AppDelegate::buildSpaces()
{
    const platform::Services& services = m_environment.services;
    if (!services.desktops || !services.windows)
        return nullptr;
    auto spaces = std::make_unique<SpacesWiring>(SpacesWiring::Parts{
        *m_preferences, *services.desktops, *services.windows, services.swipes.get(), timers(),
        m_notchController.get(), m_permission.get(), m_shortcutStore.get(),
        [this](input::ShortcutFeature feature, bool on) { setShortcutFeature(feature, on); }, [this] { beep(); },
        m_sessions.get()});
    spaces->wire();
    return spaces;
}

// The notes workspace: its stores, view model and panel, tied to the notch; its apps
// follow the readings.
std::unique_ptr<WorkspaceWiring> AppDelegate::buildWorkspace()
{
    input::AccessibilityPermission* permission = m_permission.get();
    auto workspace = std::make_unique<WorkspaceWiring>(
        m_environment.services, defaults(), *m_notchController, WorkspaceWiring::Folders{},
        WorkspaceWiring::Actions{[permission] { permission->request(); }, [this] { showWelcome(); }});
    workspace->follow(*m_usage);
    return workspace;
}

// Finished turns and sessions that need the user, announced beside the notch.
std::unique_ptr<TurnEventRoute> AppDelegate::buildTurnEvents()
{
    return std::make_unique<TurnEventRoute>(TurnEventRoute::Context{*m_notchController, *m_environment.services.overlay,
                                                                    timers(), clock(), m_preferences.get(),
                                                                    m_store.get()});
}

// The shelf files into the same notes; files dropped from the shelf onto the panel leave
// the shelf once the notes holding them are saved.
std::unique_ptr<ShelfWiring> AppDelegate::buildShelf()
{
    const platform::Services& services = m_environment.services;
    return std::make_unique<ShelfWiring>(ShelfWiring::Context{clock(), timers(), *services.overlay,
                                                              *services.desktopSettings, *m_notchController,
                                                              m_store.get(), {}, m_workspace.get()});
}

// The project catalog: the live sessions in, its tree out to the thread names, the
// workspace, the shelf and the turn announcements.
std::unique_ptr<CatalogWiring> AppDelegate::buildCatalog()
{
    SpacesWiring* spaces = m_spaces.get();
    auto catalog = std::make_unique<CatalogWiring>(
        std::make_unique<ProjectCatalog>(claudeProfiles(), timers()),
        CatalogWiring::Parts{*m_usage, *m_environment.services.sounds, m_preferences.get(), m_store.get(),
                             [spaces](const AgentSession& session) {
                                 if (spaces)
                                     spaces->activateSession(session);
                             }});
    catalog->start();
    catalog->wireWorkspace(*m_workspace);
    catalog->wireShelf(*m_shelf);
    catalog->wireTurnEvents(m_turnEvents->events(), m_workspace.get());
    return catalog;
}

// The workspace switch and its shortcut follow the preferences once the catalog can fill
// the workspace.
void AppDelegate::bindWorkspace()
{
    connect(m_workspace.get(), &WorkspaceWiring::enabledChanged, this,
            [this](bool on) { setShortcutFeature(input::ShortcutFeature::workspace, on); });
    m_workspace->bind(*m_preferences);
    setShortcutFeature(input::ShortcutFeature::workspace, m_workspace->isEnabled());
}

// The capture of selected text into the notes; a failure that needs the user's attention
// shows the settings or the workspace. Nothing is captured while the workspace panel has the
// keyboard.
std::unique_ptr<CaptureRouting> AppDelegate::buildCapture()
{
    UsageStore* store = m_store.get();
    WorkspaceWindowController* panel = &m_workspace->controller();
    CaptureRouting::Targets targets;
    targets.notch = m_notchController.get();
    targets.catalog = m_catalog->weakCatalog();
    targets.usage = [store] { return store; };
    targets.showSettings = [this] { showSettings(); };
    targets.showWorkspace = [this] { openWorkspacePanel(); };
    targets.setCaptureShortcut = [this](bool on) { setShortcutFeature(input::ShortcutFeature::capture, on); };
    targets.isOwnPanelKey = [panel] { return panel->panel() && QApplication::activeWindow() == panel->panel(); };
    return std::make_unique<CaptureRouting>(CaptureRouting::Platform::of(m_environment.services),
                                            m_workspace->store(), *m_permission, *m_preferences, std::move(targets));
}

// Sending text to agents: the panel's send row follows the live destinations, its sends go
// through the routing, and a jump hides the panel.
std::unique_ptr<SendRouting> AppDelegate::buildSend()
{
    SpacesWiring* spaces = m_spaces.get();
    WorkspaceWiring* workspace = m_workspace.get();
    SendRouting::Targets targets;
    targets.store = &workspace->store();
    targets.preferences = m_preferences.get();
    targets.notch = m_notchController.get();
    targets.usage = m_store.get();
    targets.catalog = m_catalog->weakCatalog();
    targets.hidePanel = [workspace] { workspace->controller().hide(); };
    targets.switchToSpace = [spaces](int number) { return spaces && spaces->coordinator().switchToSpace(number); };
    targets.notes = &workspace->viewModel();
    return std::make_unique<SendRouting>(SendRouting::Platform::of(m_environment.services), std::move(targets));
}

// The settings, what's-new and welcome windows; what's new shows for a new version.
std::unique_ptr<SettingsWiring> AppDelegate::buildSettings()
{
    Preferences* preferences = m_preferences.get();
    input::AccessibilityPermission* permission = m_permission.get();
    auto settings = std::make_unique<SettingsWiring>(SettingsWiring::Parts{
        *m_preferences, defaults(), clock(), timers(), *m_environment.services.launcher, m_store.get(), m_ledger.get(),
        m_usage.get(), m_shortcutStore.get(), m_shortcutService.get(), m_permission.get(),
        m_spaces ? &m_spaces->coordinator() : nullptr, m_environment.services.overlay.get(),
        [preferences, permission]() -> QWidget* { return new input::CaptureSettingsSection(*preferences, *permission); },
        [this] { openWorkspacePanel(); }});
    settings->wireNotch(*m_notchController);
    settings->launch(m_preferences->isFirstLaunch());
    return settings;
}

// The tray icon and its panel.
std::unique_ptr<StatusItemWiring> AppDelegate::buildStatusItem()
{
    const platform::Services& services = m_environment.services;
    if (!services.tray)
        return nullptr;
    auto statusItem = std::make_unique<StatusItemWiring>(StatusItemWiring::Parts{
        *services.tray, *services.overlay, timers(), clock(), *services.desktopSettings, *m_notchController, *m_usage,
        *m_ledger, m_preferences.get(), m_spaces.get(), [this] { handleReopen(); }, [this] { showWelcome(); },
        [this] { requestQuit(); }});
    statusItem->wire();
    return statusItem;
}

// The usage store follows the disconnected providers and feeds the usage state; the
// notch's refresh and sign-in actions reach it; then it starts.
void AppDelegate::startUsage()
{
    UsageStore* store = m_store.get();
    store->setDisconnected(m_preferences->disconnectedProviders());
    connect(m_preferences.get(), &Preferences::disconnectedProvidersChanged, store, &UsageStore::setDisconnected);
    m_usage->setSnapshots(store->snapshots());
    connect(store, &UsageStore::snapshotsChanged, m_usage.get(), &UsageState::setSnapshots);
    store->start();
    m_usageActions = std::make_unique<UsageActionRoute>(*m_notchController, *store);
    m_usage->setRefreshing(store->refreshing());
    connect(store, &UsageStore::refreshingChanged, m_usage.get(), &UsageState::setRefreshing);
}

void AppDelegate::finishLaunch(NotchWindowController& notch)
{
    // Both branches: the workspace panel opens a moment after launch on request.
    if (switchedOn(m_environment.variables, QStringLiteral("TALLYVANE_DEMO_WORKSPACE"))) {
        QPointer<AppDelegate> self(this);
        m_demoWorkspace = timers().singleShot(std::chrono::milliseconds(kDemoWorkspaceDelayMs), [self] {
            if (self)
                self->openWorkspacePanel();
        });
    }

    m_monitors = buildMonitors();

    notch.start();
    if (!m_preferences)
        return;
    // The saved visibility and edge apply once the panel exists, then follow every change.
    NotchWindowController* controller = &notch;
    const auto applyVisibility = [controller](const QString& raw) {
        controller->applyVisibility(NotchVisibility::fromRawValue(raw).value_or(NotchVisibility::OnHover));
    };
    applyVisibility(m_preferences->notchVisibility());
    connect(m_preferences.get(), &Preferences::notchVisibilityChanged, controller, applyVisibility);
    connect(m_preferences.get(), &Preferences::notchEdgeChanged, controller, [controller](const QString& raw) {
        controller->applyEdge(NotchEdge::fromRawValue(raw).value_or(NotchEdge::Right));
    });
}

void AppDelegate::openWorkspacePanel()
{
    if (m_workspace && !m_workspace->controller().isShowing())
        m_workspace->controller().show();
}

platform::Clock& AppDelegate::clock() const
{
    return *m_environment.services.clock;
}

platform::TimerSource& AppDelegate::timers() const
{
    return *m_environment.services.timers;
}

// The session monitors, each publishing into the placed sessions (the notch's clock moves
// on with them); the store refreshes more often while an agent works.
MonitorRoster AppDelegate::buildMonitors()
{
    MonitorRoster monitors = buildSessionMonitors(claudeProfiles(), MonitorRosterContext{clock(), timers(), home()});
    PlacedSessions* placed = m_sessions.get();
    NotchViewModel* notchModel = m_notchController->model();
    const platform::Clock* now = &clock();
    for (const auto& [name, monitor] : monitors) {
        monitor->subscribe(notchModel, [placed, notchModel, now, name = name](const QList<AgentSession>& sessions) {
            placed->receive(name, sessions);
            notchModel->setNow(now->now());
        });
        monitor->start();
    }
    if (m_store) {
        const MonitorRoster* roster = &m_monitors;
        m_store->setIsBusy([roster] { return anyAgentBusy(*roster); });
    }
    return monitors;
}

void AppDelegate::startDemonstration()
{
    m_usage->setSnapshots(demoSnapshots(clock().now().toLocalTime()));
    QPointer<AppDelegate> self(this);
    m_demoMoment = timers().singleShot(std::chrono::milliseconds(kDemoMomentDelayMs), [self] {
        if (self)
            self->showDemoMoments();
    });
}

void AppDelegate::showDemoMoments()
{
    if (!m_notchController)
        return;
    m_notchController->flash(NotchMoment::make(NotchMoment::Mark::numeral(QStringLiteral("3")),
                                               QStringLiteral("Space 3"),
                                               QString::fromUtf8("Terminal \xC2\xB7 myrepo")));
}

void AppDelegate::startShortcuts()
{
    m_shortcutService->setHandler([this](input::ShortcutCommand command) { performShortcut(command); });
    m_shortcutService->start();
}

void AppDelegate::setShortcutFeature(input::ShortcutFeature feature, bool on)
{
    if (!m_shortcutService)
        return;
    QSet<input::ShortcutFeature> features = m_shortcutService->activeFeatures();
    if (on)
        features.insert(feature);
    else
        features.remove(feature);
    m_shortcutService->setActiveFeatures(features);
}

void AppDelegate::performShortcut(input::ShortcutCommand command)
{
    using input::ShortcutCommand;
    switch (command) {
    case ShortcutCommand::spaceLeft:
    case ShortcutCommand::spaceRight:
    case ShortcutCommand::space1:
    case ShortcutCommand::space2:
    case ShortcutCommand::space3:
    case ShortcutCommand::space4:
    case ShortcutCommand::space5:
    case ShortcutCommand::space6:
    case ShortcutCommand::space7:
    case ShortcutCommand::space8:
    case ShortcutCommand::space9:
    case ShortcutCommand::space10:
    case ShortcutCommand::lastSpace:
        // Without Space switching every Space command is refused.
        if (!m_spaces || !m_spaces->performShortcut(command))
            beep();
        return;
    case ShortcutCommand::capture:
        // Nothing happens without a capture controller.
        if (m_capture)
            m_capture->controller().capture();
        return;
    case ShortcutCommand::toggleWorkspace:
        if (m_workspace)
            m_workspace->toggle();
        return;
    }
}

void AppDelegate::beep()
{
    if (m_environment.beep)
        m_environment.beep();
    else
        QApplication::beep();
}

std::vector<std::shared_ptr<UsageProvider>> AppDelegate::makeUsageProviders()
{
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    return buildUsageProviders(claudeProfiles(), ProviderRosterContext{defaults(), *m_network,
                                                                       m_environment.services.keychain, home(),
                                                                       clock(), m_environment.services.processes});
}

void AppDelegate::applicationWillTerminate()
{
    if (m_stopped)
        return;
    m_stopped = true;
    stopComponents();
}

void AppDelegate::stopComponents()
{
    // Order: catalog, notes flush, usage store, shortcuts, Spaces,
    // session monitors, notch. Components that do not exist are skipped.
    if (m_catalog) {
        qCInfo(Log::app, "stop: catalog");
        m_catalog->stop();
    }
    if (m_workspace) {
        qCInfo(Log::app, "stop: notes and draft");
        m_workspace->flush();
    }
    if (m_store) {
        qCInfo(Log::app, "stop: usage store");
        m_store->stop();
    }
    if (m_shortcutService) {
        qCInfo(Log::app, "stop: shortcuts");
        m_shortcutService->stop();
    }
    if (m_spaces) {
        qCInfo(Log::app, "stop: spaces");
        m_spaces->stop();
    }
    qCInfo(Log::app, "stop: session monitors");
    for (const auto& [name, monitor] : m_monitors)
        monitor->stop();
    if (m_notchController) {
        qCInfo(Log::app, "stop: notch");
        m_notchController->stop();
    }
}

void AppDelegate::wireTermination()
{
    platform::TerminationRequests* requests = m_environment.services.termination.get();
    if (!requests)
        return;
    // Nobody is there to answer the quit question: quit at once. The event loop then ends
    // through the same stop as any quit, which writes the notes and the draft.
    connect(requests, &platform::TerminationRequests::terminateRequested, this, [] {
        qCInfo(Log::app, "asked to terminate");
        QCoreApplication::quit();
    });
    connect(requests, &platform::TerminationRequests::saveRequested, this, [this] {
        qCInfo(Log::app, "session ending: saving notes");
        flushNotes();
    });
}

void AppDelegate::flushNotes()
{
    if (m_workspace)
        m_workspace->flush();
}

void AppDelegate::startDiscovery()
{
#if TV_WEB_SESSIONS
    const QString name = QStringLiteral("TALLYVANE_DISCOVER");
    if (!m_environment.variables.contains(name))
        return;
    const QUrl url(m_environment.variables.value(name), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return;
    const std::shared_ptr<WebSessionProvider> provider = discoveryTarget(m_webSessionProviders, url);
    if (!provider)
        return;
    [](std::shared_ptr<WebSessionProvider> target, QUrl address) -> QCoro::Task<> {
        const QStringList calls = co_await target->discoverCalls(address, kDiscoveryWait);
        qCNotice(Log::usage) << "discovered" << calls.size() << "network calls";
    }(provider, url);
#endif
}

TerminateReply AppDelegate::shouldTerminate()
{
    QuitState state;
    state.productsStarted = m_productsStarted;
    state.pendingDropCount = m_shelf ? m_shelf->pendingDropCount() : 0;
    if (ShelfWiring* shelf = m_shelf.get())
        state.shelfIsImporting = [shelf] { return shelf->store().isImporting(); };
    if (WorkspaceWiring* workspace = m_workspace.get()) {
        state.hasWorkspace = true;
        state.workspaceIsImporting = [workspace] { return workspace->viewModel().isImporting(); };
        state.flushAndCheckDirty = [workspace] { return !workspace->flush(); };
    }
    if (!m_quitQuestion) {
        m_quitQuestion = m_environment.makeQuitQuestion ? m_environment.makeQuitQuestion()
                                                        : std::make_unique<QuitQuestionDialog>();
    }
    return quitCheck(state, *m_quitQuestion);
}

void AppDelegate::requestQuit()
{
    if (shouldTerminate() == TerminateReply::Now)
        QCoreApplication::quit();
}

bool AppDelegate::handleReopen()
{
    showSettings();
    return true;
}

void AppDelegate::showSettings()
{
    if (m_settings)
        m_settings->showSettings();
}

void AppDelegate::showWelcome()
{
    if (m_settings)
        m_settings->showWelcome();
}

#include "moc_AppDelegate.cpp"
