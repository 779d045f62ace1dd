#pragma once

// What every window shows of the usage, held in one place: the providers' readings, the
// providers being refreshed, the live sessions by provider and the names the catalog gives
// their conversations. The composition root feeds it once (from the usage store, the
// session monitors and the catalog); the notch, the tray panel, the settings header and the
// notes workspace each follow it, so no window reads another window's model. GUI thread.

#include "usage/AgentSession.h"
#include "usage/UsageModel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

// Live sessions by provider id (the monitor's name).
using SessionMap = QHash<QString, QList<AgentSession>>;
// Catalog thread names by thread id.
using ThreadNameMap = QHash<QString, QString>;

// One busy agent thread listed under a ring or in the tray panel.
struct WorkingThread {
    QString id;
    QString name;
    bool operator==(const WorkingThread&) const = default;
};

class UsageState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<ProviderSnapshot>& snapshots() const { return m_snapshots; }
    const QSet<QString>& refreshing() const { return m_refreshing; }
    const SessionMap& sessions() const { return m_sessions; }
    const ThreadNameMap& threadNames() const { return m_threadNames; }

    // Each setter announces, equal value or not, as the sources publish.
    void setSnapshots(const QList<ProviderSnapshot>& snapshots);
    void setRefreshing(const QSet<QString>& refreshing);
    void setSessions(const SessionMap& sessions);
    void setThreadNames(const ThreadNameMap& names);

    // The provider's busy sessions, the latest start first, named by their catalog thread
    // (else by themselves).
    QList<WorkingThread> workingThreads(const QString& providerID) const;
    static QList<WorkingThread> workingThreads(const QList<AgentSession>& sessions, const ThreadNameMap& names);

Q_SIGNALS:
    void snapshotsChanged();
    void refreshingChanged();
    void sessionsChanged();
    void threadNamesChanged();
    // After any of the above.
    void changed();

private:
    QList<ProviderSnapshot> m_snapshots;
    QSet<QString> m_refreshing;
    SessionMap m_sessions;
    ThreadNameMap m_threadNames;
};
