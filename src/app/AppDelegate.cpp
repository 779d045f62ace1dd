#include "app/AppDelegate.h"

#include "app/CaptureRouting.h"
#include "app/CatalogWiring.h"
#include "app/SendRouting.h"
#include "app/Rosters.h"
#include "app/SettingsWiring.h"
#include "app/ShelfWiring.h"
#include "app/SignInMoments.h"
#include "app/SpacesWiring.h"
#include "app/StatusItemWiring.h"
#include "app/TurnEventRoute.h"
#include "app/WorkspaceWiring.h"
#include "workspace/panel/WorkspaceViewModel.h"
#include "shelf/TrayStore.h"
#include "workspace/panel/WorkspaceWindowController.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "input/AccessibilityPermission.h"
#include "input/views/CaptureSettingsSection.h"
#include "input/ShortcutService.h"
#include "input/ShortcutStore.h"
#include "ledger/LedgerStore.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "providers/profiles/ClaudeProfiles.h"
#include "providers/web/WebSessionProvider.h"
#include "usage/UsageArchive.h"
#include "usage/UsageStore.h"
#include "usage/UsageTexts.h"
#include "workspace/store/WorkspaceStore.h"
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
        m_ownDefaults = platform::openUserDefaults();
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

    // The notch window controller (it creates the notch's model); started last.
    const platform::Services& services = m_environment.services;
    m_notchController = std::make_unique<NotchWindowController>(
        NotchWindowController::Services{*services.overlay, timers(), clock(), *services.desktopSettings, {}, {}});
    NotchWindowController& notch = *m_notchController;
    QPointer<AppDelegate> self(this);
    notch.onQuit = [self] {
        if (self)
            self->requestQuit();
    };

    if (switchedOn(m_environment.variables, QStringLiteral("TALLYVANE_DEMO"))) {
        startDemonstration(notch);
        finishLaunch(notch);
        return;
    }

    // One provider and one sign-in item per web-session site (none is configured).
    if (!m_environment.webPages)
        m_environment.webPages = std::make_shared<web::UnavailableWebPages>();
    m_webSessionProviders =
        makeWebSessionProviders(webSessionSites(), {*m_environment.webPages, defaults(), timers()});
    for (const std::shared_ptr<WebSessionProvider>& provider : m_webSessionProviders) {
        std::weak_ptr<WebSessionProvider> weakProvider = provider;
        notch.signInItems.append({QStringLiteral("Sign in to ") + provider->displayName() + QStringLiteral("…"),
                                  [weakProvider] {
                                      if (const auto alive = weakProvider.lock())
                                          alive->presentSignIn();
                                  }});
    }

    m_preferences = std::make_unique<Preferences>(defaults(), *services.autostart);

    std::vector<std::shared_ptr<UsageProvider>> providers = makeUsageProviders();
    providers.insert(providers.end(), m_webSessionProviders.begin(), m_webSessionProviders.end());
    m_store = std::make_unique<UsageStore>(providers, UsageArchive(defaults()), m_preferences->disconnectedProviders(),
                                           UsageStoreIntervals{60, 300, 900},
                                           UsageStoreEnvironment{*services.clock, *services.timers, *services.launcher});
    UsageStore* store = m_store.get();

    NotchViewModel* notchModel = notch.model();
    notchModel->setEdge(NotchEdge::fromRawValue(m_preferences->notchEdge()).value_or(NotchEdge::Right));

    // The updater has no Linux counterpart here (it reports itself unavailable).

    m_ledger = std::make_unique<LedgerStore>(m_environment.ledgerPath.isEmpty() ? LedgerStore::defaultPath()
                                                                                : m_environment.ledgerPath,
                                             *services.clock);

    // The Accessibility watcher and the shortcuts: X11 lets any client watch and post keys,
    // so the watcher answers trusted; it stays for the settings' warning rows.
    m_permission = std::make_unique<input::AccessibilityPermission>(&input::AccessibilityPermission::x11Check,
                                                                    timers());
    m_permission->refresh();
    m_shortcutStore = std::make_unique<input::ShortcutStore>(defaults());
    m_shortcutService = std::make_unique<input::ShortcutService>(*m_shortcutStore, *m_permission, *services.hotKeys,
                                                                 *services.keyTap);

    // Space switching: the coordinator with the shared engine, then its wiring.
    if (services.desktops && services.windows) {
        m_spaces = std::make_unique<SpacesWiring>(SpacesWiring::Parts{
            *m_preferences, *services.desktops, *services.windows, services.swipes.get(), timers(), &notch,
            m_permission.get(), m_shortcutStore.get(),
            [self](input::ShortcutFeature feature, bool on) {
                if (self)
                    self->setShortcutFeature(feature, on);
            },
            [self] {
                if (self)
                    self->beep();
            },
            &m_rawSessions});
        m_spaces->wire();
    }

    // The notes workspace: its stores, view model and panel, tied to the notch.
    m_workspace = std::make_unique<WorkspaceWiring>(services, defaults(), notch);
    // Finished turns and sessions that need the user, announced beside the notch.
    m_turnEvents = std::make_unique<TurnEventRoute>(TurnEventRoute::Context{
        notch, *services.overlay, timers(), clock(), m_preferences.get(), store});
    // The shelf files into the same notes; files dropped from the shelf onto the panel
    // leave the shelf once the notes holding them are saved.
    m_shelf = std::make_unique<ShelfWiring>(
        ShelfWiring::Context{clock(), timers(), *services.overlay, *services.desktopSettings, notch, store, {}});
    m_shelf->setNotes(&m_workspace->store(), &m_workspace->viewModel().attachments());
    // The project catalog: the notch's sessions in, its tree out to the workspace and shelf.
    QPointer<SpacesWiring> spacesToActivate(m_spaces.get());
    m_catalog = std::make_unique<CatalogWiring>(
        std::make_unique<ProjectCatalog>(claudeProfiles(), timers()),
        CatalogWiring::Parts{notch, *services.sounds, m_preferences.get(), store, [spacesToActivate](const AgentSession& s) {
                                 if (spacesToActivate)
                                     spacesToActivate->activateSession(s);
                             }});
    m_catalog->start();
    m_catalog->wireWorkspace(*m_workspace);
    m_catalog->wireShelf(*m_shelf);
    m_catalog->wireTurnEvents(m_turnEvents->events(), m_workspace.get());
    QPointer<ShelfWiring> weakShelf(m_shelf.get());
    m_workspace->controller().onDropped = [weakShelf](const QStringList& paths) {
        if (weakShelf)
            weakShelf->tray().removeItems(paths);
    };
    connect(m_workspace.get(), &WorkspaceWiring::enabledChanged, this,
            [this](bool on) { setShortcutFeature(input::ShortcutFeature::workspace, on); });
    m_workspace->bind(*m_preferences);
    setShortcutFeature(input::ShortcutFeature::workspace, m_workspace->isEnabled());

    // The capture of selected text into the notes, and sending text to agents.
    m_capture = makeCaptureRouting(services, m_workspace->store(), *m_permission, *m_preferences, notch, store,
                                   [self](bool on) {
                                       if (self)
                                           self->setShortcutFeature(input::ShortcutFeature::capture, on);
                                   });
    QPointer<SpacesWiring> spaces(m_spaces.get());
    m_send = makeSendRouting(services, m_workspace->store(), *m_preferences, notch, store, [spaces](int number) {
        return spaces && spaces->coordinator().switchToSpace(number);
    });

    m_capture->setCatalog(m_catalog->weakCatalog());
    m_send->setCatalog(m_catalog->weakCatalog());

    // The panel's send row follows the live destinations; its sends go through the routing.
    WorkspaceViewModel& notes = m_workspace->viewModel();
    QPointer<SendRouting> weakSend(m_send.get());
    notes.onSend = [weakSend](const input::SendDestination& destination, const QString& text) {
        if (weakSend)
            weakSend->presentSendResult(destination, text);
    };
    connect(m_send.get(), &SendRouting::destinationsChanged, &notes, &WorkspaceViewModel::setDestinations);
    notes.setDestinations(m_send->destinations());

    startShortcuts();

    // The settings, what's-new and welcome windows; what's new shows for a new version.
    m_settings = std::make_unique<SettingsWiring>(SettingsWiring::Parts{
        *m_preferences, defaults(), clock(), timers(), *services.launcher, store, m_ledger.get(), notchModel,
        m_shortcutStore.get(), m_shortcutService.get(), m_permission.get(),
        m_spaces ? &m_spaces->coordinator() : nullptr});
    m_settings->wireNotch(notch);
    QPointer<input::AccessibilityPermission> weakPermission(m_permission.get());
    QPointer<Preferences> weakPreferences(m_preferences.get());
    m_settings->captureSection = [weakPreferences, weakPermission]() -> QWidget* {
        if (!weakPreferences || !weakPermission)
            return nullptr;
        return new input::CaptureSettingsSection(*weakPreferences, *weakPermission);
    };
    m_settings->openWorkspace = [self] {
        if (self)
            self->openWorkspacePanel();
    };
    m_settings->launch(m_preferences->isFirstLaunch());

    // The tray icon and its panel.
    startStatusItem(notch);

    // Subscriptions: each takes the current value first.
    QPointer<UsageStore> weakStore(store);
    const auto applyDisconnected = [weakStore](const QSet<QString>& ids) {
        if (weakStore)
            weakStore->setDisconnected(ids);
    };
    applyDisconnected(m_preferences->disconnectedProviders());
    connect(m_preferences.get(), &Preferences::disconnectedProvidersChanged, this, applyDisconnected);

    QPointer<NotchViewModel> weakNotch(notchModel);
    QPointer<WorkspaceWiring> weakWorkspace(m_workspace.get());
    const auto showSnapshots = [weakNotch, weakWorkspace](const QList<ProviderSnapshot>& snapshots) {
        if (weakNotch)
            weakNotch->setSnapshots(snapshots);
        if (weakWorkspace)
            weakWorkspace->setSnapshots(snapshots);
    };
    showSnapshots(store->snapshots());
    connect(store, &UsageStore::snapshotsChanged, this, showSnapshots);

    store->start();
    wireNotch(notch, *store);

    const auto showRefreshing = [weakNotch](const QSet<QString>& ids) {
        if (weakNotch)
            weakNotch->setRefreshing(ids);
    };
    showRefreshing(store->refreshing());
    connect(store, &UsageStore::refreshingChanged, this, showRefreshing);

    startDiscovery();
    finishLaunch(notch);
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

    startMonitors();

    notch.start();
    if (!m_preferences)
        return;
    // The saved visibility and edge apply once the panel exists, then follow
    // every change.
    QPointer<NotchWindowController> weakController(&notch);
    const auto applyVisibility = [weakController](const QString& raw) {
        if (weakController)
            weakController->applyVisibility(NotchVisibility::fromRawValue(raw).value_or(NotchVisibility::OnHover));
    };
    applyVisibility(m_preferences->notchVisibility());
    connect(m_preferences.get(), &Preferences::notchVisibilityChanged, this, applyVisibility);
    const auto applyEdge = [weakController](const QString& raw) {
        if (weakController)
            weakController->applyEdge(NotchEdge::fromRawValue(raw).value_or(NotchEdge::Right));
    };
    connect(m_preferences.get(), &Preferences::notchEdgeChanged, this, applyEdge);
}

void AppDelegate::openWorkspacePanel()
{
    if (m_workspace && !m_workspace->controller().isShowing())
        m_workspace->controller().show();
}

void AppDelegate::startStatusItem(NotchWindowController& notch)
{
    const platform::Services& services = m_environment.services;
    if (!services.tray || !m_ledger)
        return;
    QPointer<AppDelegate> self(this);
    m_statusItem = std::make_unique<StatusItemWiring>(StatusItemWiring::Parts{
        *services.tray, *services.overlay, timers(), clock(), *services.desktopSettings, notch, *m_ledger, m_preferences.get(), m_spaces.get(),
        [self] {
            if (self)
                self->handleReopen();
        },
        [self] {
            if (self)
                self->showWelcome();
        },
        [self] {
            if (self)
                self->requestQuit();
        }});
    m_statusItem->wire();
}

platform::Clock& AppDelegate::clock() const
{
    return *m_environment.services.clock;
}

platform::TimerSource& AppDelegate::timers() const
{
    return *m_environment.services.timers;
}

void AppDelegate::startMonitors()
{
    m_monitors = buildSessionMonitors(claudeProfiles(), MonitorRosterContext{clock(), timers(), home()});
    QPointer<AppDelegate> self(this);
    for (const auto& [name, monitor] : m_monitors) {
        monitor->subscribe(this, [self, name = name](const QList<AgentSession>& sessions) {
            if (self)
                self->receiveSessions(name, sessions);
        });
        monitor->start();
    }
    // The store refreshes more often while an agent works.
    if (m_store) {
        const MonitorRoster* monitors = &m_monitors;
        m_store->setIsBusy([monitors] { return anyAgentBusy(*monitors); });
    }
}

void AppDelegate::receiveSessions(const QString& name, const QList<AgentSession>& sessions)
{
    m_rawSessions.insert(name, sessions);
    // Every session carries its window and Space while Space switching is on.
    QList<AgentSession> placed = sessions;
    if (m_spaces) {
        placed = m_spaces->placeSessions(sessions);
    } else {
        for (AgentSession& session : placed)
            session.place.reset();
    }
    if (!m_notchController)
        return;
    NotchViewModel* model = m_notchController->model();
    SessionMap all = model->sessions();
    all.insert(name, placed);
    model->setSessions(all);
    model->setNow(clock().now());
}

void AppDelegate::wireNotch(NotchWindowController& notch, UsageStore& store)
{
    QPointer<UsageStore> weakStore(&store);
    notch.onRefresh = [weakStore] {
        if (weakStore)
            weakStore->refresh();
    };
    notch.onRefreshProvider = [weakStore](const QString& id) {
        if (weakStore)
            weakStore->refreshProvider(id);
    };
    notch.onReauthorizeProvider = [weakStore](const QString& id) {
        if (weakStore)
            weakStore->retry(id);
    };
    QPointer<AppDelegate> self(this);
    notch.onSignInProvider = [self](const QString& id) {
        if (self)
            self->signIn(id);
    };
    connect(&store, &UsageStore::signInFinished, this, &AppDelegate::signInFinished);
    connect(&store, &UsageStore::signedIn, this, &AppDelegate::signedIn);
}

void AppDelegate::signIn(const QString& id)
{
    if (!m_store)
        return;
    const QList<ProviderSummary> summaries = m_store->providerSummaries();
    const auto summary = std::find_if(summaries.begin(), summaries.end(), [&](const auto& s) { return s.id == id; });
    if (summary == summaries.end())
        return;
    const bool started = m_store->connectProvider(id);
    if (m_notchController)
        m_notchController->flash(signInStartedMoment(*summary, started), kSignInMomentDwell);
}

void AppDelegate::signInFinished(const QString& id, const BackgroundSignIn::Outcome& outcome)
{
    if (!m_store)
        return;
    const QList<ProviderSummary> summaries = m_store->providerSummaries();
    const auto summary = std::find_if(summaries.begin(), summaries.end(), [&](const auto& s) { return s.id == id; });
    if (summary == summaries.end())
        return;
    if (const std::optional<NotchMoment> moment = signInFinishedMoment(*summary, outcome); moment && m_notchController)
        m_notchController->flash(*moment, kSignInMomentDwell);
}

void AppDelegate::signedIn(const QString& id)
{
    if (!m_store)
        return;
    const QList<ProviderSnapshot> snapshots = m_store->snapshots();
    const auto snapshot = std::find_if(snapshots.begin(), snapshots.end(), [&](const auto& s) { return s.id == id; });
    if (snapshot != snapshots.end() && m_notchController)
        m_notchController->flash(signedInMoment(*snapshot));
}

void AppDelegate::startDemonstration(NotchWindowController& notch)
{
    notch.model()->setSnapshots(demoSnapshots(clock().now().toLocalTime()));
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
    QPointer<AppDelegate> self(this);
    m_shortcutService->setHandler([self](input::ShortcutCommand command) {
        if (self)
            self->performShortcut(command);
    });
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
    // Order: catalog, notes flush, usage store, shortcuts, Accessibility poll, Spaces,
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
    if (m_permission) {
        qCInfo(Log::app, "stop: accessibility poll");
        m_permission->stop();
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

TerminateReply AppDelegate::shouldTerminate()
{
    QuitState state;
    state.productsStarted = m_productsStarted;
    state.pendingDropCount = m_shelf ? m_shelf->pendingDropCount() : 0;
    if (m_shelf) {
        QPointer<ShelfWiring> shelf(m_shelf.get());
        state.trayIsImporting = [shelf] { return shelf && shelf->tray().isImporting(); };
    }
    if (m_workspace) {
        QPointer<WorkspaceWiring> workspace(m_workspace.get());
        state.hasWorkspace = true;
        state.workspaceIsImporting = [workspace] { return workspace && workspace->viewModel().isImporting(); };
        state.flushAndCheckDirty = [workspace] { return workspace && !workspace->flush(); };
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
