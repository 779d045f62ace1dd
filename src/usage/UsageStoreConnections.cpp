// The per-provider operations of UsageStore: settings rows, connect, sign-in,
// sign-out, disconnecting, retry and the single-provider refresh.

#include "usage/UsageStore.h"

#include "core/Log.h"
#include "platform/Clock.h"
#include "platform/Timers.h"

#include <QPointer>

namespace {

QCoro::Task<void> signOutDetached(std::shared_ptr<UsageProvider> provider)
{
    try {
        co_await provider->signOut();
    } catch (...) {
        qCCritical(Log::usage(), "%s sign-out failed", qPrintable(provider->displayName()));
    }
}

} // namespace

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
    if (m_expiredCredentials.contains(id))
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
    runProviderRefresh(provider, m_connectionVersions.value(id, 0), m_lifetime);  // detached
}

QCoro::Task<void> UsageStore::runProviderRefresh(std::shared_ptr<UsageProvider> provider, quint64 version,
                                                 quint64 lifetime)
{
    QPointer<UsageStore> self(this);
    const QString id = provider->id();
    const std::optional<ProviderSnapshot> result = co_await readProvider(provider, version, lifetime);
    if (!self)
        co_return;
    auto finish = [this, id, lifetime] {
        if (m_lifetime != lifetime)
            return;
        QSet<QString> refreshing = m_refreshing;
        refreshing.remove(id);
        setRefreshing(refreshing);
        m_individualRefreshes.erase(id);
    };
    if (!result) {
        finish();
        co_return;
    }
    placeSnapshot(*result);
    m_lastAttempt = m_clock->now();
    // The provider stays in refreshing a moment after its new reading shows.
    m_individualRefreshes.insert_or_assign(id, m_timers->singleShot(kRefreshingLinger, [self, finish] {
        if (self)
            finish();
    }));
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
    if (m_refusedAccess.contains(id)) {
        QSet<QString> refused = m_refusedAccess;
        refused.remove(id);
        setRefusedAccess(refused);
    }
    m_lastGood.remove(id);
    auto stored = m_archive.load();
    stored.remove(id);
    m_archive.save(stored);
    // The ring stays, signed out, at its place: a click on it signs in again.
    if (!m_disconnected.contains(id))
        placeSnapshot(placeholder(*provider));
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
    for (const QString& id : m_disconnected)
        m_lastGood.remove(id);
    m_archive.save(m_lastGood);
    // A provider switched back on shows its ring at once, at its place, before any reading.
    const QSet<QString> reconnected = previous - m_disconnected;
    for (const auto& provider : m_providers)
        if (reconnected.contains(provider->id()))
            placeSnapshot(seedSnapshot(*provider));
    const bool fullRefreshRunning = m_isRefreshing;
    refresh();
    // A full refresh already running read its list before the change: read these on their own.
    if (fullRefreshRunning)
        for (const QString& id : reconnected)
            refreshProvider(id);
}
