#include "app/AppDelegate.h"

#include "app/Rosters.h"
#include "app/core/Preferences.h"
#include "ledger/LedgerStore.h"
#include "notch/NotchViewModel.h"
#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "providers/claude/ClaudeProfiles.h"
#include "usage/UsageArchive.h"
#include "usage/UsageStore.h"
#include "platform/Clock.h"
#include "usage/UsageTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSettings>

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
}

void AppDelegate::startComponents()
{
    m_productsStarted = true;

    // The notch's model; the notch window that shows it takes it over once it exists.
    m_notchModel = std::make_unique<NotchViewModel>(m_environment.services.clock->now());
    NotchViewModel* notchModel = m_notchModel.get();

    if (switchedOn(m_environment.variables, QStringLiteral("TALLYVANE_DEMO"))) {
        startDemonstration();
        return;
    }

    // Sign-in items of web-session providers: no site is configured, so there are none.

    const platform::Services& services = m_environment.services;
    m_preferences = std::make_unique<Preferences>(defaults(), *services.autostart);

    const std::vector<std::shared_ptr<UsageProvider>> providers = makeUsageProviders();
    m_store = std::make_unique<UsageStore>(providers, UsageArchive(defaults()), m_preferences->disconnectedProviders(),
                                           UsageStoreIntervals{60, 300, 900},
                                           UsageStoreEnvironment{*services.clock, *services.timers, *services.launcher});
    UsageStore* store = m_store.get();

    notchModel->setEdge(NotchEdge::fromRawValue(m_preferences->notchEdge()).value_or(NotchEdge::Right));

    // The updater has no Linux counterpart here (it reports itself unavailable).

    m_ledger = std::make_unique<LedgerStore>(m_environment.ledgerPath.isEmpty() ? LedgerStore::defaultPath()
                                                                                : m_environment.ledgerPath,
                                             *services.clock);

    // Accessibility, shortcuts, Spaces, the workspace, catalog and shelf, the settings,
    // what's-new and welcome windows and the status item are created here, in this
    // order, as they are built.

    // Subscriptions: each takes the current value first.
    QPointer<UsageStore> weakStore(store);
    const auto applyDisconnected = [weakStore](const QSet<QString>& ids) {
        if (weakStore)
            weakStore->setDisconnected(ids);
    };
    applyDisconnected(m_preferences->disconnectedProviders());
    connect(m_preferences.get(), &Preferences::disconnectedProvidersChanged, this, applyDisconnected);

    QPointer<NotchViewModel> weakNotch(notchModel);
    const auto showSnapshots = [weakNotch](const QList<ProviderSnapshot>& snapshots) {
        if (weakNotch)
            weakNotch->setSnapshots(snapshots);
    };
    showSnapshots(store->snapshots());
    connect(store, &UsageStore::snapshotsChanged, this, showSnapshots);

    store->start();

    const auto showRefreshing = [weakNotch](const QSet<QString>& ids) {
        if (weakNotch)
            weakNotch->setRefreshing(ids);
    };
    showRefreshing(store->refreshing());
    connect(store, &UsageStore::refreshingChanged, this, showRefreshing);

    // Session monitors are built and started here once they exist; the store then
    // asks them whether any agent is busy.
}

void AppDelegate::startDemonstration()
{
    m_notchModel->setSnapshots(demoSnapshots(m_environment.services.clock->now().toLocalTime()));
    m_demoMoment = m_environment.services.timers->singleShot(std::chrono::milliseconds(kDemoMomentDelayMs),
                                                             [this] { showDemoMoments(); });
}

void AppDelegate::showDemoMoments()
{
    if (!m_notchModel)
        return;
    m_notchModel->setMoment(NotchMoment::make(NotchMoment::Mark::numeral(QStringLiteral("3")),
                                              QStringLiteral("Space 3"),
                                              QString::fromUtf8("Terminal \xC2\xB7 myrepo")));
}

std::vector<std::shared_ptr<UsageProvider>> AppDelegate::makeUsageProviders()
{
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    return buildUsageProviders(claudeProfiles(), ProviderRosterContext{defaults(), *m_network,
                                                                       m_environment.services.keychain, home(),
                                                                       *m_environment.services.clock});
}

void AppDelegate::applicationWillTerminate()
{
    stopComponents();
}

void AppDelegate::stopComponents()
{
    // Order: catalog, notes flush, usage store, shortcuts, Accessibility poll, Spaces,
    // session monitors, notch. Components that do not exist are skipped.
    if (m_store)
        m_store->stop();
}

TerminateReply AppDelegate::shouldTerminate()
{
    QuitState state;
    state.productsStarted = m_productsStarted;
    state.pendingDropCount = m_pendingDropCount;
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
    // The settings window is shown here once it exists.
    return true;
}
