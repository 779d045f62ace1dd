#include "catalog/ProjectCatalog.h"

#include "catalog/readers/AntigravityConversations.h"
#include "catalog/ClaudeDesktopSessions.h"
#include "catalog/ClaudeProjectHistory.h"
#include "catalog/CodexProjectHistory.h"
#include "catalog/readers/CursorWorkspaces.h"
#include "platform/Paths.h"
#include "providers/profiles/ClaudeProfiles.h"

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

#include "moc_ProjectCatalog.cpp"
