#include "catalog/LatestSessionScope.h"

#include "catalog/ProjectCatalog.h"

namespace {

// Focus times of catalog threads; none counts as the distant past.
bool isLater(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    if (!a)
        return false;
    if (!b)
        return true;
    return *a > *b;
}

// Whether thread a ranks strictly above thread b when no session is live.
bool ranksAbove(const ThreadEntry& a, const ThreadEntry& b)
{
    if (a.focusedAt.has_value() != b.focusedAt.has_value())
        return a.focusedAt.has_value();
    if (a.focusedAt)
        return *a.focusedAt > *b.focusedAt;
    return a.lastActive > b.lastActive;
}

} // namespace

NoteScope latestSessionScope(const QString& providerID, const QString& providerName,
                             const QList<AgentSession>& sessions, const ProjectCatalog* catalog,
                             UnknownThreadName unknownThread)
{
    NoteScope scope;
    scope.providerID = providerID;
    scope.providerName = providerName;

    QList<AgentSession> ordered = sessions;
    sortSessions(ordered);
    if (!ordered.isEmpty()) {
        const AgentSession* best = nullptr;
        std::optional<ProjectCatalog::Match> bestMatch;
        std::optional<QDateTime> bestFocus;
        for (const AgentSession& session : std::as_const(ordered)) {
            std::optional<ProjectCatalog::Match> match =
                catalog ? catalog->lookup(providerID, session.threadID) : std::nullopt;
            const std::optional<QDateTime> focus = match ? match->thread.focusedAt : std::nullopt;
            if (!best || isLater(focus, bestFocus)) {
                best = &session;
                bestMatch = std::move(match);
                bestFocus = focus;
            }
        }
        if (best->projectPath)
            scope.projectPath = ProjectCatalog::normalizedPath(*best->projectPath);
        scope.threadID = best->threadID;
        if (bestMatch) {
            scope.projectName = bestMatch->project.title;
            scope.threadName = bestMatch->thread.name;
        } else if (unknownThread == UnknownThreadName::sessionName) {
            scope.threadName = best->name;
        }
        return scope;
    }
    if (!catalog)
        return scope;

    const QList<ProjectEntry> projects = catalog->tree().value(providerID);
    const ProjectEntry* bestProject = nullptr;
    const ThreadEntry* bestThread = nullptr;
    for (const ProjectEntry& project : projects) {
        for (const ThreadEntry& thread : project.threads) {
            if (!bestThread || ranksAbove(thread, *bestThread)) {
                bestProject = &project;
                bestThread = &thread;
            }
        }
    }
    if (bestThread) {
        scope.projectPath = bestProject->path;
        scope.projectName = bestProject->title;
        scope.threadID = bestThread->threadID;
        scope.threadName = bestThread->name;
    }
    return scope;
}
