#include "usage/UsageStore.h"

#include "core/Log.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/Timers.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

// A suspend shows as boot time running ahead of monotonic time by more than this.
constexpr qint64 kWakeJumpMs = 2'000;

std::chrono::milliseconds secondsToMs(double seconds)
{
    return std::chrono::milliseconds(qint64(seconds * 1000.0));
}

QCoro::Task<void> signOutDetached(std::shared_ptr<UsageProvider> provider)
{
    try {
        co_await provider->signOut();
    } catch (...) {
        qCCritical(Log::usage(), "%s sign-out failed", qPrintable(provider->displayName()));
    }
}

} // namespace

UsageStore::UsageStore(Providers providers, UsageArchive archive, QSet<QString> disconnected, Intervals intervals,
                       Environment environment, QObject* parent)
    : QObject(parent)
    , m_providers(std::move(providers))
    , m_disconnected(std::move(disconnected))
    , m_readings(std::move(archive), m_disconnected, intervals.staleAfter,
                 intervals.idleRefreshInterval + intervals.refreshInterval, environment.clock)
    , m_isBusy([] { return false; })
    , m_intervals(intervals)
    , m_lifetime(0)
    , m_clock(&environment.clock)
    , m_timers(&environment.timers)
    , m_launcher(&environment.launcher)
    , m_wakeCheckInterval(environment.wakeCheckInterval)
{
    m_lifetime = newGeneration();
    m_signIn = std::make_unique<SignInRoutes>(*m_timers, *m_launcher, environment.signInScriptFolder,
                                              [this](const QString& id) { return showsGoodReading(id); });
    QObject::connect(m_signIn.get(), &SignInRoutes::signInURL, this, &UsageStore::signInURL);
    QObject::connect(m_signIn.get(), &SignInRoutes::signInFinished, this, &UsageStore::signInFinished);
    QObject::connect(m_signIn.get(), &SignInRoutes::signedIn, this, &UsageStore::signedIn);
    QObject::connect(m_signIn.get(), &SignInRoutes::retryWanted, this, &UsageStore::retry);

    for (const auto& provider : m_providers)
        if (!m_disconnected.contains(provider->id()))
            m_snapshots.append(m_readings.seed(*provider));
}

UsageStore::~UsageStore()
{
    stop();
}

void UsageStore::setIsBusy(std::function<bool()> isBusy)
{
    m_isBusy = isBusy ? std::move(isBusy) : [] { return false; };
}

std::shared_ptr<UsageProvider> UsageStore::findShared(const QString& id) const
{
    for (const auto& provider : m_providers)
        if (provider->id() == id)
            return provider;
    return nullptr;
}

void UsageStore::start()
{
    if (m_timer)
        return;
    refresh();
    QPointer<UsageStore> self(this);
    m_timer = m_timers->repeating(secondsToMs(m_intervals.refreshInterval), [self] {
        if (self)
            self->timerFired();
    });
    m_suspendOffsetMs = m_clock->bootTimeMs() - m_clock->monotonicMs();
    m_wakeCheck = m_timers->repeating(m_wakeCheckInterval, [self] {
        if (self)
            self->checkForWake();
    });
}

void UsageStore::checkForWake()
{
    // Boot time keeps counting through a suspend, monotonic time does not.
    const qint64 offset = m_clock->bootTimeMs() - m_clock->monotonicMs();
    const qint64 jump = offset - m_suspendOffsetMs;
    m_suspendOffsetMs = offset;
    if (jump > kWakeJumpMs) {
        qCInfo(Log::usage(), "woke from sleep");
        refresh();
    }
}

void UsageStore::timerFired()
{
    double elapsed = std::numeric_limits<double>::max();
    if (m_lastAttempt)
        elapsed = double(m_lastAttempt->msecsTo(m_clock->now())) / 1000.0;
    // A tick may come a little early (a coarse timer fires within a twentieth of its period):
    // the one that lands about the idle interval after the last attempt still counts, or the
    // cadence would slip by a whole tick.
    const double slack = m_intervals.refreshInterval / 20.0;
    if (m_isBusy() || elapsed >= m_intervals.idleRefreshInterval - slack)
        refresh();
}

void UsageStore::refresh()
{
    QStringList stillReading;
    std::vector<std::shared_ptr<UsageProvider>> due;
    for (const auto& provider : m_providers) {
        if (m_disconnected.contains(provider->id()))
            continue;
        if (m_refreshing.contains(provider->id()))
            stillReading.append(provider->displayName());
        else
            due.push_back(provider);
    }
    if (due.empty() && !stillReading.isEmpty()) {
        qCNotice(Log::usage()) << "refresh skipped: one already in flight";
        return;
    }
    m_lastAttempt = m_clock->now();
    // A reading still in flight (a slow server, a keyring prompt) keeps its provider out of
    // this refresh only; the others are read now.
    if (!stillReading.isEmpty())
        qCNotice(Log::usage()) << "still reading, not asked again:" << stillReading.join(QStringLiteral(", "));
    if (due.empty()) {
        // Every refresh publishes, even with nothing to read.
        setRefreshing(m_refreshing);
        setSnapshots(m_snapshots);
        return;
    }
    QSet<QString> refreshing = m_refreshing;
    for (const auto& provider : due) {
        refreshing.insert(provider->id());
        m_fullRefreshInFlight.insert(provider->id());
    }
    setRefreshing(refreshing);
    for (const auto& provider : due)
        startReading(provider, false);
}

void UsageStore::startReading(const std::shared_ptr<UsageProvider>& provider, bool onItsOwn, bool isResume)
{
    const QString id = provider->id();
    m_resumes.erase(id);
    m_resumeTimes.remove(id);
    runReading(provider, m_connectionVersions.value(id, 0), m_lifetime, onItsOwn, isResume);  // detached
}

QCoro::Task<void> UsageStore::runReading(std::shared_ptr<UsageProvider> provider, quint64 version, quint64 lifetime,
                                         bool onItsOwn, bool isResume)
{
    QPointer<UsageStore> self(this);
    const QString id = provider->id();
    const std::optional<ProviderSnapshot> result = co_await readProvider(provider, version, lifetime);
    if (!self || m_lifetime != lifetime)
        co_return;
    if (!result || !onItsOwn) {
        if (result)
            placeSnapshot(*result);
        finishReading(id, lifetime);
        co_return;
    }
    placeSnapshot(*result);
    // A reading asked for by hand counts as an attempt; one at the end of a pause is this
    // provider's own business and moves no other provider's next refresh.
    if (!isResume)
        m_lastAttempt = m_clock->now();
    // The provider stays in refreshing a moment after its new reading shows.
    m_individualRefreshes.insert_or_assign(id, m_timers->singleShot(kRefreshingLinger, [self, id, lifetime] {
        if (self)
            self->finishReading(id, lifetime);
    }));
}

void UsageStore::finishReading(const QString& id, quint64 lifetime)
{
    if (m_lifetime != lifetime)
        return;
    m_fullRefreshInFlight.remove(id);
    m_individualRefreshes.erase(id);
    if (m_refreshing.contains(id)) {
        QSet<QString> refreshing = m_refreshing;
        refreshing.remove(id);
        setRefreshing(refreshing);
    }
}

void UsageStore::scheduleResume(const QString& id, double seconds)
{
    if (!(seconds > 0))
        return;
    const qint64 ms = std::llround(std::ceil(std::min(seconds, 86'400.0) * 1000.0));
    m_resumeTimes.insert(id, m_clock->now().addMSecs(ms));
    armResume(id, ms);
}

void UsageStore::armResume(const QString& id, qint64 ms)
{
    QPointer<UsageStore> self(this);
    m_resumes.insert_or_assign(id, m_timers->singleShot(std::chrono::milliseconds(ms), [self, id] {
        if (self)
            self->resumeFired(id);
    }));
}

void UsageStore::resumeFired(QString id)
{
    const auto at = m_resumeTimes.constFind(id);
    if (at == m_resumeTimes.cend())
        return;
    // A timer may fire a little early (a coarse one by up to a twentieth of its interval).
    // Asked now, the provider would still be pausing and send nothing: wait out the rest, so
    // the request goes out at the time the card names.
    const qint64 left = m_clock->now().msecsTo(*at);
    if (left > 0) {
        armResume(id, left);
        return;
    }
    m_resumeTimes.remove(id);
    m_resumes.erase(id);  // this timer; its handle may go from inside its callback
    const std::shared_ptr<UsageProvider> provider = findShared(id);
    if (!provider || m_disconnected.contains(id))
        return;
    if (m_refreshing.contains(id)) {
        // Only lingering after a reading of its own: the pause's end still asks. A reading
        // in flight is itself the request.
        if (m_individualRefreshes.find(id) == m_individualRefreshes.end())
            return;
        finishReading(id, m_lifetime);
    }
    QSet<QString> refreshing = m_refreshing;
    refreshing.insert(id);
    setRefreshing(refreshing);
    startReading(provider, true, true);
}

std::optional<QDateTime> UsageStore::resumesAt(const QString& id) const
{
    const auto found = m_resumeTimes.constFind(id);
    if (found == m_resumeTimes.cend())
        return std::nullopt;
    return *found;
}

QCoro::Task<std::optional<ProviderSnapshot>> UsageStore::readProvider(std::shared_ptr<UsageProvider> provider,
                                                                      quint64 version, quint64 lifetime)
{
    const QString id = provider->id();
    if (!isCurrent(id, version, lifetime))
        co_return std::nullopt;

    QPointer<UsageStore> self(this);
    std::optional<ProviderSnapshot> snapshot;
    std::exception_ptr failure;
    try {
        snapshot = co_await provider->fetch();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isCurrent(id, version, lifetime))
        co_return std::nullopt;

    if (snapshot) {
        ProviderSnapshot shown = m_readings.recordReading(*provider, *snapshot);
        setAccessRefused(id, false);
        qCDebug(Log::usage(), "%s: %lld window(s)", qPrintable(provider->displayName()),
                qlonglong(snapshot->windows.size()));
        co_return shown;
    }

    std::optional<ProviderSnapshot> result;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        const auto* known = dynamic_cast<const UsageProviderError*>(&error);
        setAccessRefused(id, known && known->kind() == UsageProviderError::Kind::AccessDenied);
        result = m_readings.recordFailure(*provider, &error);
        if (known && known->kind() == UsageProviderError::Kind::RateLimited)
            scheduleResume(id, known->retryAfter());
    } catch (...) {
        setAccessRefused(id, false);
        result = m_readings.recordFailure(*provider, nullptr);
    }
    co_return result;
}

bool UsageStore::isCurrent(const QString& id, quint64 version, quint64 lifetime) const
{
    if (m_lifetime != lifetime)
        return false;  // the run was stopped
    if (m_disconnected.contains(id))
        return false;
    return m_connectionVersions.value(id, 0) == version;
}

void UsageStore::stop()
{
    m_lifetime = newGeneration();
    m_timer.reset();
    m_individualRefreshes.clear();
    m_resumes.clear();
    m_resumeTimes.clear();
    setRefreshing({});
    m_fullRefreshInFlight.clear();
    for (const auto& provider : m_providers)
        m_connectionVersions.insert(provider->id(), newGeneration());
    m_signIn->stopAll();
    m_wakeCheck.reset();
}

ProviderSummary UsageStore::providerSummary(UsageProvider& provider)
{
    ProviderSummary summary;
    summary.id = provider.id();
    summary.name = provider.displayName();
    summary.glyph = provider.glyph();
    if (!m_disconnected.contains(summary.id))
        summary.account = provider.account();
    summary.signIn = provider.signInRoute();
    summary.wasRefusedAccess = m_refusedAccess.contains(summary.id);
    return summary;
}

QList<ProviderSummary> UsageStore::providerSummaries()
{
    QList<ProviderSummary> summaries;
    for (const auto& provider : m_providers)
        summaries.append(providerSummary(*provider));
    return summaries;
}

bool UsageStore::connectProvider(const QString& id)
{
    UsageProvider* provider = find(id);
    if (!provider)
        return false;
    for (const ProviderSnapshot& snapshot : std::as_const(m_snapshots)) {
        if (snapshot.id == id) {
            if (snapshot.status.kind == ProviderStatus::Kind::NeedsAuth)
                return signIn(id);
            break;
        }
    }
    if (m_readings.hasExpiredCredential(id))
        return signIn(id);
    if (provider->account()) {
        refreshProvider(id);
        return true;
    }
    if (provider->isAccountSettled())
        return signIn(id);
    // The account is still being looked for: a login now could be one for a user who is
    // already signed in. Decide once it is known.
    connectOnceAccountSettled(id, m_lifetime);  // detached
    return true;
}

QCoro::Task<void> UsageStore::connectOnceAccountSettled(QString id, quint64 lifetime)
{
    const std::shared_ptr<UsageProvider> provider = findShared(id);
    if (!provider)
        co_return;
    QPointer<UsageStore> self(this);
    std::optional<ProviderAccount> account;
    try {
        account = co_await provider->settledAccount();
    } catch (...) {
    }
    if (!self || m_lifetime != lifetime)
        co_return;
    if (account) {
        refreshProvider(id);
    } else if (!signIn(id)) {
        qCWarning(Log::usage(), "%s sign-in could not start", qPrintable(id));
    }
}

bool UsageStore::signIn(const QString& id)
{
    UsageProvider* provider = find(id);
    return provider && m_signIn->start(*provider);
}

bool UsageStore::showsGoodReading(const QString& id) const
{
    for (const ProviderSnapshot& snapshot : m_snapshots)
        if (snapshot.id == id)
            return !snapshot.windows.isEmpty() && snapshot.status.isOk();
    return false;
}

void UsageStore::retry(const QString& id)
{
    if (UsageProvider* provider = find(id))
        provider->forgetCredentials();
    refreshProvider(id);
}

void UsageStore::refreshProvider(const QString& id)
{
    const std::shared_ptr<UsageProvider> provider = findShared(id);
    if (!provider || m_disconnected.contains(id) || m_refreshing.contains(id))
        return;
    QSet<QString> refreshing = m_refreshing;
    refreshing.insert(id);
    setRefreshing(refreshing);
    startReading(provider, true);
}

void UsageStore::placeSnapshot(const ProviderSnapshot& snapshot)
{
    QList<ProviderSnapshot> snapshots = m_snapshots;
    for (ProviderSnapshot& existing : snapshots) {
        if (existing.id == snapshot.id) {
            existing = snapshot;
            setSnapshots(snapshots);
            return;
        }
    }
    // A connected provider without a snapshot (after a reconnect or a
    // sign-out) gets one at its place in the provider order, so its ring shows
    // now rather than after the next full refresh.
    auto order = [this](const QString& id) {
        for (size_t i = 0; i < m_providers.size(); ++i)
            if (m_providers[i]->id() == id)
                return int(i);
        return int(m_providers.size());
    };
    const int place = order(snapshot.id);
    qsizetype at = 0;
    while (at < snapshots.size() && order(snapshots.at(at).id) < place)
        ++at;
    snapshots.insert(at, snapshot);
    setSnapshots(snapshots);
}

void UsageStore::removeSnapshots(const QSet<QString>& ids)
{
    QList<ProviderSnapshot> kept;
    for (const ProviderSnapshot& snapshot : std::as_const(m_snapshots))
        if (!ids.contains(snapshot.id))
            kept.append(snapshot);
    setSnapshots(kept);
}

void UsageStore::signOut(const QString& id)
{
    const std::shared_ptr<UsageProvider> provider = findShared(id);
    if (!provider)
        return;
    m_connectionVersions.insert(id, newGeneration());
    m_resumes.erase(id);
    m_resumeTimes.remove(id);
    if (m_refusedAccess.contains(id)) {
        QSet<QString> refused = m_refusedAccess;
        refused.remove(id);
        setRefusedAccess(refused);
    }
    m_readings.forgetSignedOut(id);
    // The ring stays, signed out, at its place: a click on it signs in again.
    if (!m_disconnected.contains(id))
        placeSnapshot(m_readings.placeholder(*provider));
    else
        removeSnapshots({id});
    signOutDetached(provider);  // nothing waits for it
}

void UsageStore::setDisconnected(const QSet<QString>& disconnected)
{
    const QSet<QString> previous = m_disconnected;
    m_disconnected = disconnected;
    Q_EMIT disconnectedChanged(m_disconnected);
    disconnectedSetChanged(previous);
}

void UsageStore::disconnectedSetChanged(const QSet<QString>& previous)
{
    if (m_disconnected == previous)
        return;
    const QSet<QString> changed = (m_disconnected - previous) | (previous - m_disconnected);
    for (const QString& id : changed)
        m_connectionVersions.insert(id, newGeneration());
    removeSnapshots(m_disconnected);
    const QSet<QString> refused = m_refusedAccess - m_disconnected;
    if (refused != m_refusedAccess)
        setRefusedAccess(refused);
    m_readings.forget(m_disconnected);
    // A provider switched back on shows its ring at once, at its place, before any reading.
    const QSet<QString> reconnected = previous - m_disconnected;
    for (const auto& provider : m_providers)
        if (reconnected.contains(provider->id()))
            placeSnapshot(m_readings.seed(*provider));
    for (const QString& id : m_disconnected) {
        m_resumes.erase(id);
        m_resumeTimes.remove(id);
    }
    refresh();
}

void UsageStore::setSnapshots(QList<ProviderSnapshot> snapshots)
{
    m_snapshots = std::move(snapshots);
    Q_EMIT snapshotsChanged(m_snapshots);
}

void UsageStore::setRefreshing(QSet<QString> refreshing)
{
    m_refreshing = std::move(refreshing);
    Q_EMIT refreshingChanged(m_refreshing);
}

void UsageStore::setRefusedAccess(QSet<QString> refusedAccess)
{
    m_refusedAccess = std::move(refusedAccess);
    Q_EMIT refusedAccessChanged(m_refusedAccess);
}

void UsageStore::setAccessRefused(const QString& id, bool refused)
{
    QSet<QString> ids = m_refusedAccess;
    if (refused)
        ids.insert(id);
    else
        ids.remove(id);
    if (ids != m_refusedAccess)
        setRefusedAccess(ids);
}

#include "moc_UsageStore.cpp"
