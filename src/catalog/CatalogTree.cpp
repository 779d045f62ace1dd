#include "catalog/CatalogTree.h"

#include "catalogreaders/CatalogPaths.h"

#include <QCollator>

#include <algorithm>

namespace {

// Case-insensitive, in the user's locale.
int compareTitles(const QString& a, const QString& b)
{
    thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

// The threads of one provider's folders, in the order each folder and thread was first met,
// so that ties in the display order come out the same on every rebuild.
struct FolderThreads {
    QList<ThreadEntry> threads;
    QHash<QString, qsizetype> index;

    ThreadEntry* find(const QString& threadID)
    {
        const auto found = index.constFind(threadID);
        return found == index.constEnd() ? nullptr : &threads[*found];
    }
    void add(ThreadEntry entry)
    {
        index.insert(entry.threadID, threads.size());
        threads.append(std::move(entry));
    }
};

struct ProviderFolders {
    QList<QString> order;
    QHash<QString, FolderThreads> folders;
    QHash<QString, QString> titles;

    FolderThreads& folder(const QString& path)
    {
        if (!folders.contains(path))
            order.append(path);
        return folders[path];
    }
};

bool projectBefore(const ProjectEntry& a, const ProjectEntry& b)
{
    if (a.hasLiveThread() != b.hasLiveThread())
        return a.hasLiveThread();
    if (a.lastActive && b.lastActive && *a.lastActive != *b.lastActive)
        return *a.lastActive > *b.lastActive;
    if (a.lastActive.has_value() != b.lastActive.has_value())
        return a.lastActive.has_value();
    return compareTitles(a.displayTitle(), b.displayTitle()) < 0;
}

} // namespace

QString ProjectEntry::displayTitle() const
{
    if (title)
        return *title;
    const QString last = path.section(QLatin1Char('/'), -1);
    return last.isEmpty() ? path : last;
}

bool ProjectEntry::hasLiveThread() const
{
    return std::any_of(threads.begin(), threads.end(), [](const ThreadEntry& t) { return t.isLive(); });
}

QList<ThreadEntry> mergeSessions(const QList<ThreadEntry>& threads)
{
    QList<AgentSession> sessions;
    for (const ThreadEntry& thread : threads) {
        if (thread.session)
            sessions.append(*thread.session);
    }
    sortSessions(sessions);

    QList<ThreadEntry> result;
    result.reserve(threads.size());
    QList<bool> taken(threads.size(), false);
    for (const AgentSession& session : std::as_const(sessions)) {
        for (qsizetype i = 0; i < threads.size(); ++i) {
            if (!taken[i] && threads[i].session && threads[i].session->id == session.id) {
                taken[i] = true;
                result.append(threads[i]);
                break;
            }
        }
    }

    QList<ThreadEntry> rest;
    for (qsizetype i = 0; i < threads.size(); ++i) {
        if (!taken[i] && !threads[i].session)
            rest.append(threads[i]);
    }
    std::stable_sort(rest.begin(), rest.end(), [](const ThreadEntry& a, const ThreadEntry& b) {
        if (a.lastActive != b.lastActive)
            return a.lastActive > b.lastActive;
        return compareTitles(a.name, b.name) < 0;
    });
    result.append(rest);
    return result;
}

ProjectEntry attachSessions(const QString& path, const QList<ThreadEntry>& threads,
                            const std::optional<QString>& title)
{
    ProjectEntry project;
    project.path = path;
    project.threads = mergeSessions(threads);
    for (const ThreadEntry& thread : std::as_const(project.threads)) {
        if (!project.lastActive || thread.lastActive > *project.lastActive)
            project.lastActive = thread.lastActive;
    }
    project.title = title;
    return project;
}

CatalogTree buildTree(const LiveSessions& sessions, const ThreadRecords& history)
{
    QList<QString> providerOrder;
    QHash<QString, ProviderFolders> providers;
    const auto provider = [&](const QString& id) -> ProviderFolders& {
        if (!providers.contains(id))
            providerOrder.append(id);
        return providers[id];
    };

    for (const ThreadRecord& record : history) {
        const QString path = CatalogPaths::normalizedPath(record.projectPath);
        ProviderFolders& folders = provider(record.providerID);
        if (record.projectName)
            folders.titles.insert(path, *record.projectName);
        ThreadEntry entry{record.threadID, record.name, record.lastActive, std::nullopt, record.link, record.focusedAt};
        FolderThreads& folder = folders.folder(path);
        if (ThreadEntry* existing = folder.find(record.threadID)) {
            // Later activity wins; on a tie the record met first stays.
            if (existing->lastActive >= entry.lastActive)
                continue;
            *existing = std::move(entry);
        } else {
            folder.add(std::move(entry));
        }
    }

    for (auto it = sessions.constBegin(); it != sessions.constEnd(); ++it) {
        for (const AgentSession& session : it.value()) {
            if (!session.projectPath)
                continue;
            FolderThreads& folder = provider(it.key()).folder(CatalogPaths::normalizedPath(*session.projectPath));
            ThreadEntry* entry = folder.find(session.threadID);
            if (!entry) {
                folder.add(ThreadEntry{session.threadID, session.name, session.since, std::nullopt, std::nullopt,
                                       std::nullopt});
                entry = folder.find(session.threadID);
            }
            entry->lastActive = std::max(entry->lastActive, session.since);
            entry->session = session;
        }
    }

    CatalogTree tree;
    for (const QString& id : std::as_const(providerOrder)) {
        const ProviderFolders& folders = providers[id];
        QList<ProjectEntry> projects;
        for (const QString& path : folders.order) {
            const FolderThreads& folder = folders.folders[path];
            if (folder.threads.isEmpty())
                continue;
            const auto title = folders.titles.constFind(path);
            projects.append(attachSessions(path, folder.threads,
                                           title == folders.titles.constEnd() ? std::nullopt
                                                                              : std::optional<QString>(*title)));
        }
        if (projects.isEmpty())
            continue;
        std::stable_sort(projects.begin(), projects.end(), projectBefore);
        tree.insert(id, projects);
    }
    return tree;
}
