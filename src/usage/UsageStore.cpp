#include "usage/UsageStore.h"

#include "usage/UsageTexts.h"

#include "core/ErrorCode.h"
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

} // namespace

UsageStore::UsageStore(Providers providers, UsageArchive archive, QSet<QString> disconnected, Intervals intervals,
                       Environment environment, QObject* parent)
    : QObject(parent)
    , m_providers(std::move(providers))
    , m_disconnected(std::move(disconnected))
    , m_isBusy([] { return false; })
    , m_intervals(intervals)
    , m_archive(std::move(archive))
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

    m_lastGood = m_archive.load();
    bool holdsDisconnected = false;
    for (const QString& id : m_disconnected)
        holdsDisconnected = holdsDisconnected || m_lastGood.contains(id);
    if (holdsDisconnected) {
        for (const QString& id : m_disconnected)
            m_lastGood.remove(id);
        m_archive.save(m_lastGood);
    }

    for (const auto& provider : m_providers)
        if (!m_disconnected.contains(provider->id()))
            m_snapshots.append(seedSnapshot(*provider));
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
    if (m_isBusy() || elapsed >= m_intervals.idleRefreshInterval)
        refresh();
}

void UsageStore::refresh()
{
    bool singleInFlight = false;
    for (const QString& id : m_refreshing)
        singleInFlight = singleInFlight || !m_disconnected.contains(id);
    if (m_isRefreshing || singleInFlight) {
        qCNotice(Log::usage()) << "refresh skipped: one already in flight";
        return;
    }
    m_isRefreshing = true;
    m_lastAttempt = m_clock->now();
    runFullRefresh(m_lifetime);  // detached; it checks the lifetime after every suspension
}

QCoro::Task<void> UsageStore::runFullRefresh(quint64 lifetime)
{
    QPointer<UsageStore> self(this);
    if (m_lifetime != lifetime)
        co_return;

    Providers active;
    for (const auto& provider : m_providers)
        if (!m_disconnected.contains(provider->id()))
            active.push_back(provider);
    const QHash<QString, quint64> versions = m_connectionVersions;

    QSet<QString> ids;
    for (const auto& provider : active)
        ids.insert(provider->id());
    setRefreshing(ids);

    // In provider order: this run's current readings; a connected provider whose reading was
    // dropped (signed out, switched on or read on its own meanwhile), or not read yet, keeps
    // the snapshot it has.
    QList<ProviderSnapshot> results;
    bool published = false;
    const auto publish = [&](bool unchangedToo) {
        QList<ProviderSnapshot> current;
        for (const auto& provider : m_providers) {
            const QString id = provider->id();
            if (m_disconnected.contains(id))
                continue;
            const auto fresh = std::find_if(results.cbegin(), results.cend(), [&](const ProviderSnapshot& s) {
                return s.id == id && isCurrent(id, versions.value(id), lifetime);
            });
            if (fresh != results.cend()) {
                current.append(*fresh);
                continue;
            }
            const auto kept = std::find_if(m_snapshots.cbegin(), m_snapshots.cend(),
                                           [&](const ProviderSnapshot& s) { return s.id == id; });
            if (kept != m_snapshots.cend())
                current.append(*kept);
        }
        if (unchangedToo || current != m_snapshots) {
            setSnapshots(current);
            published = true;
        }
    };
    for (const auto& provider : active) {
        // Strictly one after another: the next fetch starts once this one has ended. Each
        // reading is shown as it arrives: a provider waiting on the keyring's unlock prompt
        // holds back no other.
        std::optional<ProviderSnapshot> result = co_await readProvider(provider, versions.value(provider->id()), lifetime);
        if (!self || m_lifetime != lifetime)
            co_return;
        if (result) {
            results.append(*result);
            publish(false);
        }
    }

    // Every run publishes at least once, changed or not.
    publish(!published);
    setRefreshing({});
    m_isRefreshing = false;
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
        // A notice is told with this reading only; a stale reading shown later keeps quiet.
        ProviderSnapshot kept = *snapshot;
        kept.notice.reset();
        m_lastGood.insert(id, LastGoodReading{kept, m_clock->now()});
        m_archive.save(m_lastGood);
        if (m_refusedAccess.contains(id)) {
            QSet<QString> refused = m_refusedAccess;
            refused.remove(id);
            setRefusedAccess(refused);
        }
        m_expiredCredentials.remove(id);
        if (m_loggedStates.remove(id) > 0)
            qCInfo(Log::usage(), "%s reading again", qPrintable(provider->displayName()));
        qCDebug(Log::usage(), "%s: %lld window(s)", qPrintable(provider->displayName()),
                qlonglong(snapshot->windows.size()));
        co_return snapshot;
    }

    const UsageProviderError* known = nullptr;
    std::optional<ProviderSnapshot> result;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        logState(id, &error);
        known = dynamic_cast<const UsageProviderError*>(&error);
        if (known && known->kind() == UsageProviderError::Kind::CredentialExpired)
            m_expiredCredentials.insert(id);
        result = applyFailure(*provider, &error);
    } catch (...) {
        logState(id, nullptr);
        result = applyFailure(*provider, nullptr);
    }
    co_return result;
}

void UsageStore::logState(const QString& id, const std::exception* error)
{
    // Once per change: a refresh that fails the same way again logs nothing.
    const QString code = error ? errorCode(*error) : QStringLiteral("operation_failed");
    if (const auto last = m_loggedStates.constFind(id); last != m_loggedStates.cend() && *last == code)
        return;
    m_loggedStates.insert(id, code);
    // The provider as the interface names it ("Antigravity", not its id "gemini").
    const UsageProvider* provider = find(id);
    const QString name = provider ? provider->displayName() : id;
    enum class Level { Info, Warning, Error };
    Level level = Level::Error; // an exception we did not expect is our own fault
    if (const auto* known = dynamic_cast<const UsageProviderError*>(error)) {
        switch (known->kind()) {
        case UsageProviderError::Kind::NeedsAuth:
        case UsageProviderError::Kind::AccessDenied:
        case UsageProviderError::Kind::CredentialExpired:
        case UsageProviderError::Kind::NothingMetered:
            level = Level::Info; // a state of the person's sign-in or plan, not a fault
            break;
        case UsageProviderError::Kind::BadResponse:
        case UsageProviderError::Kind::RateLimited:
            level = Level::Warning;
            break;
        }
    } else if (dynamic_cast<const DecodingError*>(error) || dynamic_cast<const NetworkError*>(error)) {
        level = Level::Warning; // an answer or another tool's file we could not use
    }
    switch (level) {
    case Level::Info:
        qCInfo(Log::usage(), "%s: %s", qPrintable(name), qPrintable(code));
        break;
    case Level::Warning:
        qCWarning(Log::usage(), "%s failed: %s", qPrintable(name), qPrintable(code));
        break;
    case Level::Error:
        qCCritical(Log::usage(), "%s failed: %s", qPrintable(name), qPrintable(code));
        break;
    }
}

bool UsageStore::isCurrent(const QString& id, quint64 version, quint64 lifetime) const
{
    if (m_lifetime != lifetime)
        return false;  // the run was stopped
    if (m_disconnected.contains(id))
        return false;
    return m_connectionVersions.value(id, 0) == version;
}

ProviderStatus UsageStore::status(const std::exception* error) const
{
    const auto* known = dynamic_cast<const UsageProviderError*>(error);
    if (!known)
        return ProviderStatus::error(QStringLiteral("Reading unavailable. Try again or reconnect the provider."));
    switch (known->kind()) {
    case UsageProviderError::Kind::BadResponse:
        return ProviderStatus::error(QStringLiteral("HTTP ") + QString::number(known->status()));
    case UsageProviderError::Kind::RateLimited:
    case UsageProviderError::Kind::CredentialExpired:
        return ProviderStatus::stale(m_clock->now());
    case UsageProviderError::Kind::NothingMetered:
        return ProviderStatus::unsupported(known->text());
    case UsageProviderError::Kind::NeedsAuth:
        return ProviderStatus::needsAuth(known->text());
    case UsageProviderError::Kind::AccessDenied:
        return ProviderStatus::accessDenied();
    }
    return ProviderStatus::error(QStringLiteral("Reading unavailable. Try again or reconnect the provider."));
}

ProviderSnapshot UsageStore::applyFailure(UsageProvider& provider, const std::exception* error)
{
    const QString id = provider.id();
    const ProviderStatus s = status(error);

    QSet<QString> refused = m_refusedAccess;
    if (s.kind == ProviderStatus::Kind::AccessDenied)
        refused.insert(id);
    else
        refused.remove(id);
    if (refused != m_refusedAccess)
        setRefusedAccess(refused);

    if (s.kind == ProviderStatus::Kind::NeedsAuth || s.kind == ProviderStatus::Kind::Unsupported) {
        m_lastGood.remove(id);
        m_archive.save(m_lastGood);
        ProviderSnapshot result = placeholder(provider);
        result.status = s;
        return result;
    }
    const QDateTime now = m_clock->now();
    const auto* known = dynamic_cast<const UsageProviderError*>(error);
    const auto last = m_lastGood.constFind(id);
    ProviderSnapshot result;
    if (last != m_lastGood.constEnd()) {
        result = last->snapshot;
        const double age = double(last->fetchedAt.msecsTo(now)) / 1000.0;
        if (age > m_intervals.staleAfter)
            result.status = ProviderStatus::stale(last->fetchedAt);
    } else {
        result = placeholder(provider);
        result.status = s;
    }
    if (!known)
        return result;
    // An expired sign-in that says what to do is a sign-in state: its hint is shown, and a
    // click signs in, whether or not an older reading is there to show beside it.
    if (known->kind() == UsageProviderError::Kind::CredentialExpired && !known->text().isEmpty()) {
        result.status = ProviderStatus::needsAuth(known->text());
        result.canSignInByClick = provider.signInRoute().kind != SignInRoute::Kind::Guidance;
        if (last != m_lastGood.constEnd())
            result.notice = oldReadingNotice(result.signInText(), last->fetchedAt, now);
    }
    // While a pause lasts the card says when readings resume.
    if (known->kind() == UsageProviderError::Kind::RateLimited && known->retryAfter() > 0)
        result.notice = pauseNotice(now.addMSecs(qint64(known->retryAfter() * 1000)), now);
    return result;
}

ProviderSnapshot UsageStore::placeholder(UsageProvider& provider) const
{
    ProviderSnapshot snapshot;
    snapshot.id = provider.id();
    snapshot.displayName = provider.displayName();
    snapshot.glyph = provider.glyph();
    snapshot.fidelity = Fidelity::Official;
    snapshot.status = ProviderStatus::stale(distantPast());
    snapshot.canSignInByClick = provider.signInRoute().kind != SignInRoute::Kind::Guidance;
    return snapshot;
}

ProviderSnapshot UsageStore::seedSnapshot(UsageProvider& provider) const
{
    const auto last = m_lastGood.constFind(provider.id());
    if (last == m_lastGood.constEnd())
        return placeholder(provider);
    ProviderSnapshot snapshot = last->snapshot;
    snapshot.status = ProviderStatus::stale(last->fetchedAt);
    return snapshot;
}

void UsageStore::stop()
{
    m_lifetime = newGeneration();
    m_timer.reset();
    m_individualRefreshes.clear();
    setRefreshing({});
    m_isRefreshing = false;
    for (const auto& provider : m_providers)
        m_connectionVersions.insert(provider->id(), newGeneration());
    m_signIn->stopAll();
    m_wakeCheck.reset();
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

#include "moc_UsageStore.cpp"
