#include "catalog/ProjectCatalog.h"

#include "platform/ProcessInfo.h"

#include <algorithm>

std::optional<ProjectCatalog::Match> ProjectCatalog::lookup(const QString& providerID, const QString& threadID) const
{
    const auto projects = m_tree.constFind(providerID);
    if (projects == m_tree.constEnd())
        return std::nullopt;
    for (const ProjectEntry& project : *projects) {
        for (const ThreadEntry& thread : project.threads) {
            if (thread.threadID == threadID)
                return Match{project, thread};
        }
    }
    return std::nullopt;
}

QList<ThreadEntry> ProjectCatalog::project(const QString& providerID, const QString& path) const
{
    const auto projects = m_tree.constFind(providerID);
    if (projects == m_tree.constEnd())
        return {};
    const QString folder = normalizedPath(path);
    for (const ProjectEntry& project : *projects) {
        if (project.path == folder)
            return project.threads;
    }
    return {};
}

ThreadRecords ProjectCatalog::threads(const QString& providerID, const QDateTime& at) const
{
    ThreadRecords result;
    for (const ThreadRecord& record : m_history) {
        if (record.providerID == providerID && record.startedAt && *record.startedAt <= at && record.lastActive >= at)
            result.append(record);
    }
    return result;
}

bool ProjectCatalog::isLessRecent(const ProviderSession& a, const ProviderSession& b) const
{
    // A missing thread or focus time counts as the distant past.
    const auto focus = [this](const ProviderSession& pair) -> std::optional<QDateTime> {
        const auto match = lookup(pair.providerID, pair.session.threadID);
        return match ? match->thread.focusedAt : std::nullopt;
    };
    const auto first = focus(a);
    const auto second = focus(b);
    if (!second)
        return false;
    return !first || *first < *second;
}

QList<ProviderSession> ProjectCatalog::liveSessions(qint32 pid, const std::optional<QString>& bundleID,
                                                    const LiveSessions& sessions, const Ancestry& ancestry)
{
    QStringList providers = sessions.keys();
    // Code-point order, not the locale's.
    std::sort(providers.begin(), providers.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });

    QList<ProviderSession> inside;
    for (const QString& provider : std::as_const(providers)) {
        for (const AgentSession& session : sessions.value(provider)) {
            if (!session.pid)
                continue;
            const QList<qint32> chain = ancestry(*session.pid);
            if (chain.contains(pid))
                inside.append({provider, session});
        }
    }
    if (!inside.isEmpty() || !bundleID)
        return inside;

    QList<ProviderSession> attributed;
    for (auto it = sessions.constBegin(); it != sessions.constEnd(); ++it) {
        for (const AgentSession& session : it.value()) {
            if (session.bundleID == bundleID)
                attributed.append({it.key(), session});
        }
    }
    return attributed.size() == 1 ? attributed : QList<ProviderSession>();
}

QList<ProviderSession> ProjectCatalog::liveSessions(qint32 pid, const std::optional<QString>& bundleID,
                                                    const LiveSessions& sessions)
{
    return liveSessions(pid, bundleID, sessions, [](qint32 process) {
        QList<qint32> chain;
        for (const pid_t id : platform::proc::ancestry(pid_t(process)))
            chain.append(qint32(id));
        return chain;
    });
}
