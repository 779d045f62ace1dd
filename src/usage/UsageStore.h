#pragma once

// The one owner of the usage readings: holds the providers, reads them on a
// schedule, side by side (one provider that is slow to answer holds back no other), and
// publishes each snapshot as it arrives; asks a rate-limited provider again when its pause
// ends; connects, signs in, signs out and switches
// providers off and on, each change a new version of the provider's connection that
// drops the readings of the old one. What is kept of each provider's readings, and
// the snapshot a result or failure shows, is ProviderReadings'; sign-in routes and
// their watches run in SignInRoutes. The store owns both. Main thread only.

#include "usage/BackgroundSignIn.h"
#include "usage/ProviderReadings.h"
#include "usage/SignInRoutes.h"
#include "usage/UsageArchive.h"
#include "usage/UsageProvider.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform {
class Clock;
class Launcher;
class TimerHandle;
class TimerSource;
}

struct UsageStoreIntervals {
    double refreshInterval = 60;       // the tick, seconds
    double idleRefreshInterval = 300;  // least time between refreshes while no agent is busy
    double staleAfter = 900;           // age past which a reading shown after a failure is stale
};

// What the store reaches outside itself.
struct UsageStoreEnvironment {
    platform::Clock& clock;
    platform::TimerSource& timers;
    platform::Launcher& launcher;            // sign-in terminals and applications
    QString signInScriptFolder;              // empty: <data folder>/SignIn
    // How often the wake from a suspend is looked for (boot time against monotonic time).
    std::chrono::milliseconds wakeCheckInterval{5'000};
};

class UsageStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ProviderSnapshot> snapshots READ snapshots NOTIFY snapshotsChanged)
    Q_PROPERTY(QSet<QString> refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(QSet<QString> refusedAccess READ refusedAccess NOTIFY refusedAccessChanged)
    Q_PROPERTY(QSet<QString> disconnected READ disconnected WRITE setDisconnected NOTIFY disconnectedChanged)

public:
    using Intervals = UsageStoreIntervals;
    using Environment = UsageStoreEnvironment;
    using Providers = std::vector<std::shared_ptr<UsageProvider>>;

    // Reads the archive and seeds the snapshots; reads no provider.
    UsageStore(Providers providers, UsageArchive archive, QSet<QString> disconnected, Intervals intervals,
               Environment environment, QObject* parent = nullptr);
    ~UsageStore() override;

    // Begins the schedule and runs a first refresh. Idempotent while started.
    void start();
    // Ends the schedule, drops all work in flight, kills background logins.
    void stop();
    // Reads every connected provider, side by side; one whose reading is still in flight is
    // left to it (only that one is not asked again).
    void refresh();

    // Asked on every tick whether any agent is working.
    void setIsBusy(std::function<bool()> isBusy);

    const QList<ProviderSnapshot>& snapshots() const { return m_snapshots; }
    const QSet<QString>& refreshing() const { return m_refreshing; }
    const QSet<QString>& refusedAccess() const { return m_refusedAccess; }
    const QSet<QString>& disconnected() const { return m_disconnected; }
    void setDisconnected(const QSet<QString>& disconnected);
    const Providers& providers() const { return m_providers; }

    // Per-provider operations.
    QList<ProviderSummary> providerSummaries();
    ProviderSummary providerSummary(UsageProvider& provider);
    // Signs the provider in when it needs it, otherwise reads it again. False when neither
    // could start.
    bool connectProvider(const QString& id);
    // Runs the provider's sign-in route and watches for it to take effect.
    bool signIn(const QString& id);
    void signOut(const QString& id);
    void retry(const QString& id);
    void refreshProvider(const QString& id);

    // For tests and diagnostics.
    bool isStarted() const { return m_timer != nullptr; }
    // A reading started by a full refresh is still in flight.
    bool isRefreshInFlight() const { return !m_fullRefreshInFlight.isEmpty(); }
    // When the provider is asked again because its rate-limit pause ends; none without one.
    std::optional<QDateTime> resumesAt(const QString& id) const;
    bool hasSignInWatch(const QString& id) const { return m_signIn->isWatching(id); }
    std::optional<QDateTime> lastAttempt() const { return m_lastAttempt; }
    QHash<QString, LastGoodReading> lastGood() const { return m_readings.lastGood(); }
    bool hasExpiredCredential(const QString& id) const { return m_readings.hasExpiredCredential(id); }

    static constexpr std::chrono::milliseconds kRefreshingLinger{380};

Q_SIGNALS:
    void snapshotsChanged(const QList<ProviderSnapshot>& snapshots);
    void refreshingChanged(const QSet<QString>& refreshing);
    void refusedAccessChanged(const QSet<QString>& refusedAccess);
    void disconnectedChanged(const QSet<QString>& disconnected);
    // The sign-in flow: a background login printed the address to open; a background
    // login ended; a watched sign-in took effect.
    void signInURL(const QString& id, const QString& url);
    void signInFinished(const QString& id, const BackgroundSignIn::Outcome& outcome);
    void signedIn(const QString& id);

private:
    UsageProvider* find(const QString& id) const { return findShared(id).get(); }
    std::shared_ptr<UsageProvider> findShared(const QString& id) const;
    void timerFired();
    void checkForWake();
    // Reads one provider and shows what it gives; part of a full refresh, or on its own (then
    // it stays in refreshing a moment after its reading shows).
    // A resume (the end of a rate-limit pause) is read on its own and does not count as the
    // store's last attempt.
    QCoro::Task<void> runReading(std::shared_ptr<UsageProvider> provider, quint64 version, quint64 lifetime,
                                 bool onItsOwn, bool isResume);
    QCoro::Task<std::optional<ProviderSnapshot>> readProvider(std::shared_ptr<UsageProvider> provider,
                                                              quint64 version, quint64 lifetime);
    QCoro::Task<void> connectOnceAccountSettled(QString id, quint64 lifetime);
    void startReading(const std::shared_ptr<UsageProvider>& provider, bool onItsOwn, bool isResume = false);
    void finishReading(const QString& id, quint64 lifetime);
    // A rate-limited read: the provider is read again when its pause ends, so the time the
    // card shows is the time the next request goes out.
    void scheduleResume(const QString& id, double seconds);
    void armResume(const QString& id, qint64 ms);
    // The resume timer fired: asks the provider once its pause has ended, else waits on.
    void resumeFired(QString id);
    bool isCurrent(const QString& id, quint64 version, quint64 lifetime) const;
    void placeSnapshot(const ProviderSnapshot& snapshot);
    void removeSnapshots(const QSet<QString>& ids);
    void disconnectedSetChanged(const QSet<QString>& previous);
    bool showsGoodReading(const QString& id) const;
    quint64 newGeneration() { return ++m_generationCounter; }

    void setSnapshots(QList<ProviderSnapshot> snapshots);
    void setRefreshing(QSet<QString> refreshing);
    void setRefusedAccess(QSet<QString> refusedAccess);
    void setAccessRefused(const QString& id, bool refused);

    QList<ProviderSnapshot> m_snapshots;
    QSet<QString> m_refreshing;
    QSet<QString> m_refusedAccess;
    const Providers m_providers;
    QHash<QString, quint64> m_connectionVersions;  // missing: generation "none" (0)
    QSet<QString> m_disconnected;
    ProviderReadings m_readings;
    std::unique_ptr<SignInRoutes> m_signIn;
    std::function<bool()> m_isBusy;
    const Intervals m_intervals;
    std::optional<QDateTime> m_lastAttempt;
    std::unique_ptr<platform::TimerHandle> m_timer;
    std::unique_ptr<platform::TimerHandle> m_wakeCheck;
    qint64 m_suspendOffsetMs = 0;
    std::map<QString, std::unique_ptr<platform::TimerHandle>> m_individualRefreshes;  // the linger after a delivered reading
    std::map<QString, std::unique_ptr<platform::TimerHandle>> m_resumes;  // the read at the end of a pause
    QHash<QString, QDateTime> m_resumeTimes;
    QSet<QString> m_fullRefreshInFlight;
    quint64 m_lifetime;
    quint64 m_generationCounter = 0;

    platform::Clock* m_clock;
    platform::TimerSource* m_timers;
    platform::Launcher* m_launcher;
    std::chrono::milliseconds m_wakeCheckInterval;
};
