#pragma once

// What the usage store keeps of each provider's readings: the last good one (mirrored in the
// archive), the failure last logged and whether its credential expired; and the snapshot a
// reading, a failure or no reading yet shows. Main thread only.

#include "usage/UsageArchive.h"
#include "usage/UsageProvider.h"

#include <QHash>
#include <QSet>

#include <exception>

namespace platform {
class Clock;
}

class ProviderReadings {
public:
    // Loads the archive and drops from it the readings of the disconnected providers. cadence:
    // the longest a reading stays current while the store runs (seconds); past it the snapshot
    // showing it says its age.
    ProviderReadings(UsageArchive archive, const QSet<QString>& disconnected, double staleAfter, double cadence,
                     platform::Clock& clock);

    // A good reading: kept as the provider's last good one, its failure state cleared; the
    // snapshot it shows (the reading, with when it was read).
    ProviderSnapshot recordReading(const UsageProvider& provider, const ProviderSnapshot& snapshot);
    // A failed read, logged once per change: the snapshot it shows.
    ProviderSnapshot recordFailure(UsageProvider& provider, const std::exception* error);

    // A provider not read yet: its last good reading, stale since it was fetched, or the placeholder.
    ProviderSnapshot seed(UsageProvider& provider) const;
    // A ring with no reading: stale since ever, signed in by a click unless the route is guidance.
    ProviderSnapshot placeholder(UsageProvider& provider) const;

    // Forgets the last good readings of these providers and saves the rest.
    void forget(const QSet<QString>& ids);
    // A sign-out: forgets the provider's reading, here and in what the archive holds.
    void forgetSignedOut(const QString& id);

    const QHash<QString, LastGoodReading>& lastGood() const { return m_lastGood; }
    bool hasExpiredCredential(const QString& id) const { return m_expiredCredentials.contains(id); }

private:
    // Logs a provider's failure when it differs from the last one logged, at its level, by the
    // name the interface shows ("Antigravity", not its id "gemini").
    void logState(const UsageProvider& provider, const std::exception* error);
    ProviderStatus status(const std::exception* error) const;
    ProviderSnapshot applyFailure(UsageProvider& provider, const std::exception* error);
    // The reading as shown: with when it was read and when it gets old.
    ProviderSnapshot dated(ProviderSnapshot snapshot, const QDateTime& readAt) const;

    const UsageArchive m_archive;
    QHash<QString, LastGoodReading> m_lastGood;
    QSet<QString> m_expiredCredentials;
    QHash<QString, QString> m_loggedStates;  // id to the failure code last logged; absent while reading well
    const double m_staleAfter;
    const double m_cadence;
    platform::Clock* m_clock;
};
