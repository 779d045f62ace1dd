#pragma once

// The last good reading of every provider, and each provider's rate-limit
// back-off end, kept in the user defaults across launches.

#include "core/PreferenceTable.h"
#include "usage/UsageModel.h"

#include <QHash>

class QSettings;

namespace platform {
class Clock;
}

struct LastGoodReading {
    ProviderSnapshot snapshot;
    QDateTime fetchedAt;

    bool operator==(const LastGoodReading& other) const = default;
};

// A small value: copies share the same defaults and key names. The defaults
// must outlive every copy.
class UsageArchive {
public:
    // The launch code passes the user defaults and the table's keys, "lastGoodReadings" and
    // "backoffUntil"; other keys are read and written by the same rules.
    UsageArchive(QSettings& defaults, QString key = PreferenceTable::key(PreferenceKey::LastGoodReadings),
                 QString backoffKey = PreferenceTable::key(PreferenceKey::BackoffUntil));

    // Readings by provider id, each with status stale(since: fetchedAt). Never
    // fails: unreadable data gives an empty map, and an entry that cannot be
    // read is skipped alone.
    QHash<QString, LastGoodReading> load() const;
    // Replaces the stored readings.
    void save(const QHash<QString, LastGoodReading>& lastGood) const;

    // The provider's stored back-off end while it lies after now; none once it has passed.
    std::optional<QDateTime> backoffUntil(const QString& providerID, const QDateTime& now) const;
    // Stores the date, or removes the default when none.
    void setBackoffUntil(const std::optional<QDateTime>& date, const QString& providerID) const;

    // "backoffUntil" for "claude", "backoffUntil.<id>" for every other provider.
    QString backoffKeyFor(const QString& providerID) const;

    const QString& key() const { return m_key; }
    const QString& backoffKey() const { return m_backoffKey; }
    QSettings& defaults() const { return *m_defaults; }

private:
    QSettings* m_defaults;
    QString m_key;
    QString m_backoffKey;
};
