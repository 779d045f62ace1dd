#include "app/AppDelegate.h"

#include "app/Rosters.h"
#include "app/core/Preferences.h"
#include "ledger/LedgerStore.h"
#include "notch/NotchViewModel.h"
#include "platform/Autostart.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/UserDefaults.h"
#include "providers/claude/ClaudeProfiles.h"
#include "usage/UsageArchive.h"
#include "usage/UsageStore.h"
#include "platform/Clock.h"
#include "usage/UsageTexts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTimer>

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

AppDelegate::~AppDelegate()
{
    // The providers inside the store use the network session: the store goes first.
    delete m_store.data();
}

NotchViewModel* AppDelegate::notchModel() const { return m_notchModel; }
UsageStore* AppDelegate::store() const { return m_store; }
LedgerStore* AppDelegate::ledger() const { return m_ledger; }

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
    auto* notchModel = new NotchViewModel(QDateTime::currentDateTimeUtc(), this);
    m_notchModel = notchModel;

    if (switchedOn(m_environment.variables, QStringLiteral("TALLYVANE_DEMO"))) {
        startDemonstration();
        return;
    }

    // Sign-in items of web-session providers: no site is configured, so there are none.

    if (!m_environment.autostart)
        m_ownAutostart = std::make_unique<platform::XdgAutostart>(QCoreApplication::applicationFilePath());
    m_preferences = std::make_unique<Preferences>(
        defaults(), m_environment.autostart ? *m_environment.autostart : *m_ownAutostart);

    const std::vector<std::shared_ptr<UsageProvider>> providers = makeUsageProviders();
    auto* store = new UsageStore(providers, UsageArchive(defaults()), m_preferences->disconnectedProviders(),
                                 UsageStoreIntervals{60, 300, 900}, {}, this);

    notchModel->setEdge(NotchEdge::fromRawValue(m_preferences->notchEdge()).value_or(NotchEdge::Right));

    // The updater has no Linux counterpart here (it reports itself unavailable).

    m_ledger = new LedgerStore(m_environment.ledgerPath.isEmpty() ? LedgerStore::defaultPath()
                                                                  : m_environment.ledgerPath,
                               LedgerStore::Options::standard(), this);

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

    m_store = store;

    // Session monitors are built and started here once they exist; the store then
    // asks them whether any agent is busy.
}

void AppDelegate::startDemonstration()
{
    m_notchModel->setSnapshots(demoSnapshots(QDateTime::currentDateTime()));
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(kDemoMomentDelayMs, this, [self] {
        if (self)
            self->showDemoMoments();
    });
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
        m_network = new QNetworkAccessManager(this);
    std::shared_ptr<platform::Keychain> secrets = m_environment.keychain;
    if (!secrets)
        secrets = std::make_shared<platform::SecretServiceKeychain>();
    return buildUsageProviders(claudeProfiles(), ProviderRosterContext{defaults(), *m_network, secrets, home(),
                                                                       platform::Clock::system()});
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
