#include "catalog/ProjectCatalog.h"

#include "catalogreaders/AntigravityConversations.h"
#include "catalog/ClaudeDesktopSessions.h"
#include "catalog/ClaudeProjectHistory.h"
#include "catalog/CodexProjectHistory.h"
#include "catalogreaders/CursorWorkspaces.h"
#include "platform/Paths.h"
#include "platform/ProcessInfo.h"
#include "claudeprofiles/ClaudeProfiles.h"

#include <algorithm>

ProjectCatalog::ProjectCatalog(const QList<ClaudeProfile>& profiles, platform::TimerSource& timers, QObject* parent)
    : ProjectCatalog(sourcesFor(profiles), timers, parent)
{
}

ProjectCatalog::ProjectCatalog(QList<HistorySource> sources, platform::TimerSource& timers, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)), m_timers(timers)
{
}

ProjectCatalog::~ProjectCatalog() = default;

QList<ProjectCatalog::HistorySource> ProjectCatalog::sourcesFor(const QList<ClaudeProfile>& profiles)
{
    QList<HistorySource> sources;
    for (const ClaudeProfile& profile : profiles)
        sources.append([profile] { return claudeSource(profile); });
    sources.append(&ProjectCatalog::codexSource);
    sources.append(&ProjectCatalog::cursorSource);
    sources.append(&ProjectCatalog::antigravitySource);
    return sources;
}

void ProjectCatalog::start(std::chrono::seconds interval)
{
    stop();
    refresh();
    m_timer = m_timers.repeating(interval, [this] { refresh(); });
}

void ProjectCatalog::stop()
{
    m_reader.cancel();
    m_timer.reset();
}

void ProjectCatalog::refresh()
{
    // The work holds only the source list, never the catalog.
    m_reader.run(
        [sources = m_sources] {
            // A source's records are kept whole where they can be (a refresh that found
            // nothing new then compares equal to the last at once).
            ThreadRecords records;
            for (const HistorySource& source : sources) {
                ThreadRecords part = source();
                if (records.isEmpty())
                    records = std::move(part);
                else if (!part.isEmpty())
                    records.append(part);
            }
            return records;
        },
        // Delivered only while the reader (and so the catalog) exists and the read is current.
        [this](ThreadRecords records) {
            apply(std::move(records));
            Q_EMIT readFinished();
        });
}

void ProjectCatalog::apply(ThreadRecords records)
{
    if (records == m_history)
        return;
    m_history = std::move(records);
    rebuild();
}

void ProjectCatalog::rebuild()
{
    CatalogTree tree = buildTree(m_sessions, m_history);
    if (tree == m_tree)
        return;
    m_tree = std::move(tree);
    Q_EMIT treeChanged();
}

void ProjectCatalog::setSessions(LiveSessions sessions)
{
    m_sessions = std::move(sessions);
    rebuild();
}

ThreadRecords ProjectCatalog::claudeSource(const ClaudeProfile& profile)
{
    const QList<ClaudeDesktopSessions::Record> desktop =
        profile.isDefault() ? ClaudeDesktopSessions::records(ClaudeDesktopSessions::folder())
                            : QList<ClaudeDesktopSessions::Record>();
    return ClaudeProjectHistory::threads(profile.configDirectory() + QStringLiteral("/projects"), profile.id(), desktop);
}

ThreadRecords ProjectCatalog::codexSource()
{
    return CodexProjectHistory::threads(platform::homePath(QStringLiteral(".codex/state_5.sqlite")),
                                        platform::homePath(QStringLiteral(".codex/sqlite/codex-dev.db")),
                                        platform::homePath(QStringLiteral(".codex/.codex-global-state.json")), 200);
}

ThreadRecords ProjectCatalog::cursorSource()
{
    return CursorWorkspaces::threadRecords(CursorWorkspaces::storageRoot());
}

ThreadRecords ProjectCatalog::antigravitySource()
{
    return AntigravityConversations::threadRecords(
        AntigravityConversations::rows(AntigravityConversations::databasePath()));
}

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

#include "moc_ProjectCatalog.cpp"
