// The derived views of the workspace panel: the notes of the scope's level, the browse
// list of apps, projects and threads, and the titled groups of a search.

#include "workspace/WorkspaceBrowseList.h"

#include <algorithm>

namespace {

const QString sectionSeparator = QStringLiteral(" \u203A ");

QString lastPathComponent(const QString& path)
{
    const QString last = path.section(QLatin1Char('/'), -1);
    return last.isEmpty() ? path : last;
}

} // namespace

bool WorkspaceBrowseList::setApps(const QList<AppEntry>& apps)
{
    if (m_apps == apps)
        return false;
    m_apps = apps;
    return true;
}

bool WorkspaceBrowseList::setTree(const CatalogTree& tree)
{
    if (m_tree == tree)
        return false;
    m_tree = tree;
    return true;
}

bool WorkspaceBrowseList::isSearching(const QString& query)
{
    // Blanks only: line breaks are not trimmed.
    qsizetype start = 0;
    qsizetype end = query.size();
    auto blank = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') &&
                                      c != QChar(0x2028) && c != QChar(0x2029) && c != QChar(0x0B) &&
                                      c != QChar(0x0C) && c != QChar(0x85); };
    while (start < end && blank(query[start]))
        ++start;
    while (end > start && blank(query[end - 1]))
        --end;
    return end > start;
}

WorkspaceBrowseList::Level WorkspaceBrowseList::level() const
{
    const NoteScope& scope = m_store.activeScope();
    if (scope.threadID)
        return Level::thread;
    if (scope.projectPath)
        return Level::project;
    if (scope.providerID)
        return Level::provider;
    return Level::apps;
}

NoteList WorkspaceBrowseList::notesOfCurrentLevel() const
{
    const Level current = level();
    return keptNotes(m_store.notesInScope(m_store.activeScope()), [current](const Note& note) {
        return (current == Level::thread) || (current == Level::project && !note.threadID) ||
               (current == Level::provider && !note.projectPath) || (current == Level::apps && !note.providerID);
    });
}

NoteList WorkspaceBrowseList::visibleNotes(const QString& query) const
{
    const NoteList base = isSearching(query) ? m_store.notesInScope(m_store.activeScope()) : notesOfCurrentLevel();
    return NoteCommands::searchingNotes(base, query);
}

qsizetype WorkspaceBrowseList::matchesOutsideScope(const QString& query) const
{
    const NoteScope& scope = m_store.activeScope();
    if (!isSearching(query) || (!scope.providerID && !scope.projectPath && !scope.threadID))
        return 0;
    const auto matches = [&query](const NoteList& notes) {
        const NoteList found = NoteCommands::searchingNotes(notes, query);
        return std::count_if(found.cbegin(), found.cend(), [](const Note& note) { return !note.isMarker(); });
    };
    return matches(m_store.notes()) - matches(m_store.notesInScope(scope));
}

WorkspaceBrowseList::BrowseLevel WorkspaceBrowseList::browseTree() const
{
    const NoteScope& scope = m_store.activeScope();
    BrowseLevel result;
    if (scope.threadID || (scope.projectPath && !scope.providerID)) {
        result.kind = BrowseLevel::Kind::notes;
        return result;
    }
    if (!scope.providerID) {
        result.kind = BrowseLevel::Kind::apps;
        result.apps = m_apps;
        return result;
    }
    const QString& providerID = *scope.providerID;
    const QList<ProjectEntry> catalogProjects = m_tree.value(providerID);

    if (!scope.projectPath) {
        result.kind = BrowseLevel::Kind::projects;
        result.projects = catalogProjects;
        QSet<QString> known;
        for (const ProjectEntry& project : catalogProjects)
            known.insert(project.path);
        QStringList extra;
        for (const Note& note : m_store.notes()) {
            if (note.providerID != providerID || note.isMarker() || !note.projectPath)
                continue;
            if (!known.contains(*note.projectPath) && !extra.contains(*note.projectPath))
                extra.append(*note.projectPath);
        }
        std::sort(extra.begin(), extra.end());  // plain code-unit order
        for (const QString& path : extra) {
            ProjectEntry entry;
            entry.path = path;
            result.projects.append(entry);
        }
        return result;
    }

    result.kind = BrowseLevel::Kind::threads;
    for (const ProjectEntry& project : catalogProjects) {
        if (project.path == *scope.projectPath) {
            result.threads = project.threads;
            break;
        }
    }
    QSet<QString> known;
    for (const ThreadEntry& thread : result.threads)
        known.insert(thread.threadID);
    for (const Note& note : m_store.notes()) {
        if (note.providerID != providerID || note.projectPath != scope.projectPath || note.isMarker() || !note.threadID)
            continue;
        if (known.contains(*note.threadID))
            continue;
        known.insert(*note.threadID);
        ThreadEntry entry;
        entry.threadID = *note.threadID;
        entry.name = note.threadName.value_or(QStringLiteral("Thread"));
        entry.lastActive = note.createdAt;
        result.threads.append(entry);
    }
    return result;
}

QString WorkspaceBrowseList::projectDisplayName(const Note& note) const
{
    const QString path = note.projectPath.value_or(QString());
    if (note.providerID) {
        for (const ProjectEntry& project : m_tree.value(*note.providerID))
            if (project.path == path && project.title)
                return *project.title;
    }
    return lastPathComponent(path);
}

QList<WorkspaceBrowseList::Section> WorkspaceBrowseList::sections(const QString& query) const
{
    const NoteList notes = visibleNotes(query);
    const Level current = level();
    if (current == Level::thread || !isSearching(query))
        return {Section{std::nullopt, notes}};

    QList<Section> groups;
    QHash<QString, qsizetype> indexOfKey;
    for (const Note& note : notes) {
        const QString key = note.projectPath.value_or(QString()) + QLatin1Char('|') + note.threadID.value_or(QString());
        const auto found = indexOfKey.constFind(key);
        if (found != indexOfKey.constEnd()) {
            groups[*found].notes.append(note);
            continue;
        }
        QString name = note.threadName.value_or(note.threadID ? QStringLiteral("Thread") : QStringLiteral("No thread"));
        QString title = name;
        if (current == Level::provider && note.projectPath)
            title = projectDisplayName(note) + sectionSeparator + name;
        indexOfKey.insert(key, groups.size());
        groups.append(Section{title, {note}});
    }
    return groups;
}

int WorkspaceBrowseList::noteCount(const NoteScope& scope) const
{
    const NoteList notes = m_store.notesInScope(scope);
    return int(std::count_if(notes.begin(), notes.end(), [](const Note& n) { return !n.isMarker(); }));
}

NoteScope WorkspaceBrowseList::projectScope(const ProjectEntry& project) const
{
    const NoteScope& active = m_store.activeScope();
    NoteScope scope;
    scope.providerID = active.providerID;
    scope.providerName = active.providerName;
    scope.projectPath = project.path;
    scope.projectName = project.title;
    return scope;
}

NoteScope WorkspaceBrowseList::threadScope(const ThreadEntry& thread) const
{
    const NoteScope& active = m_store.activeScope();
    NoteScope scope;
    scope.providerID = active.providerID;
    scope.providerName = active.providerName;
    scope.projectPath = active.projectPath;
    scope.projectName = active.projectName;
    scope.threadID = thread.threadID;
    scope.threadName = thread.name;
    return scope;
}

std::optional<Note> WorkspaceBrowseList::activeSection() const
{
    const std::optional<QUuid>& id = m_store.activeSectionID();
    if (!id)
        return std::nullopt;
    for (const Note& note : m_store.notes())
        if (note.id == *id)
            return note;
    return std::nullopt;
}

bool WorkspaceBrowseList::hasDoneNotes() const
{
    const NoteList notes = m_store.notesInScope(m_store.activeScope());
    return std::any_of(notes.begin(), notes.end(), [](const Note& n) { return n.isDone(); });
}

std::optional<qsizetype> WorkspaceBrowseList::visibleIndex(const QUuid& id, const QString& query) const
{
    const NoteList notes = visibleNotes(query);
    for (qsizetype i = 0; i < notes.size(); ++i)
        if (notes[i].id == id)
            return i;
    return std::nullopt;
}
