#pragma once

// What the notes panel lists for the active scope, derived on every call from the notes
// store and the agent-side lists the application pushes in (apps, the project tree): the
// notes of the scope's level, the browse list of apps, projects and threads above them,
// and a search's titled groups. Nothing is cached.

#include "catalog/CatalogTree.h"
#include "usage/UsageModel.h"
#include "notes/WorkspaceStore.h"

#include <optional>

class WorkspaceBrowseList {
public:
    // One agent app of the browse list and of the shelf; its id is the provider id.
    struct AppEntry {
        QString id;
        QString name;
        ProviderGlyph glyph = ProviderGlyph::Claude;
        friend bool operator==(const AppEntry&, const AppEntry&) = default;
    };

    // What the browse list shows for the scope.
    struct BrowseLevel {
        enum class Kind { apps, projects, threads, notes };
        Kind kind = Kind::notes;
        QList<AppEntry> apps;
        QList<ProjectEntry> projects;
        QList<ThreadEntry> threads;
        friend bool operator==(const BrowseLevel&, const BrowseLevel&) = default;
    };

    // A group of visible notes; untitled outside a search above the thread level.
    struct Section {
        std::optional<QString> title;
        NoteList notes;
        friend bool operator==(const Section&, const Section&) = default;
    };

    explicit WorkspaceBrowseList(const WorkspaceStore& store) : m_store(store) {}

    const QList<AppEntry>& apps() const { return m_apps; }
    // False when nothing changed.
    bool setApps(const QList<AppEntry>& apps);
    const CatalogTree& tree() const { return m_tree; }
    bool setTree(const CatalogTree& tree);

    // The query, trimmed of blanks (not line breaks), is not empty.
    static bool isSearching(const QString& query);
    NoteList visibleNotes(const QString& query) const;
    // While searching in a scope narrower than the whole workspace: how many notes (not
    // section markers) outside the scope match too.
    qsizetype matchesOutsideScope(const QString& query) const;
    BrowseLevel browseTree() const;
    QList<Section> sections(const QString& query) const;
    // Notes of the scope that are not section markers.
    int noteCount(const NoteScope& scope) const;
    NoteScope projectScope(const ProjectEntry& project) const;
    NoteScope threadScope(const ThreadEntry& thread) const;
    std::optional<Note> activeSection() const;
    bool hasDoneNotes() const;
    std::optional<qsizetype> visibleIndex(const QUuid& id, const QString& query) const;

private:
    enum class Level { apps, provider, project, thread };
    Level level() const;
    NoteList notesOfCurrentLevel() const;
    QString projectDisplayName(const Note& note) const;

    const WorkspaceStore& m_store;
    QList<AppEntry> m_apps;
    CatalogTree m_tree;
};
