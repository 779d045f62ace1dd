#pragma once

// The project catalog as the application runs it: built from the Claude Code profiles,
// fed the shared live sessions, read at launch and every 120 s, and handed to whatever
// names conversations: the shared thread names, the workspace's project tree and its
// "open the session" row action, the shelf and the drops on rings and rows, the capture
// and send scopes, and the turn announcements (their lookups, the turn sound and
// opening a notice's conversation). Captured notes without a conversation are linked
// once, after the first read of the history has finished.
// Every hook holds its target weakly and answers none, false or empty once it is gone.
// Built and owned by AppDelegate; GUI thread only.

#include "catalog/ProjectCatalog.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class Preferences;
class ShelfWiring;
class TurnEvents;
class UsageState;
class UsageStore;
class WorkspaceWiring;
struct AgentSession;

namespace platform {
class Sounds;
}

class CatalogWiring final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds refreshInterval{120};

    struct Parts {
        UsageState& shown;                   // the sessions in, the thread names out
        platform::Sounds& sounds;
        Preferences* preferences = nullptr;  // none: no sounds
        UsageStore* usage = nullptr;         // the providers' names and glyphs
        // Brings the window of a live session forward (switching desktop first when it
        // sits on another one).
        std::function<void(const AgentSession&)> activateSession;
    };

    CatalogWiring(std::unique_ptr<ProjectCatalog> catalog, Parts parts, QObject* parent = nullptr);
    ~CatalogWiring() override;

    ProjectCatalog& catalog() const { return *m_catalog; }
    // The catalog while it exists, for the routings that look conversations up.
    std::function<ProjectCatalog*()> weakCatalog() const;

    // The live sessions reach the catalog and its tree reaches the shared thread names,
    // each with the current value first; then the first read and the periodic refresh.
    void start();
    // Drops the read in flight and stops the refresh; the tree stays.
    void stop();

    // The workspace's tree and row action, and the one-time link of captured notes.
    void wireWorkspace(WorkspaceWiring& workspace);
    // Drops on rings and rows, the shelf's tree, and the capture sound after a drop.
    void wireShelf(ShelfWiring& shelf);
    // What announcing a turn and opening its notice need of the catalog and the app.
    void wireTurnEvents(TurnEvents& events, WorkspaceWiring* workspace);

    // The thread id → name table of a tree (a later thread with the same id wins).
    static QHash<QString, QString> threadNames(const CatalogTree& tree);

private:
    void linkCapturedNotes(WorkspaceWiring& workspace);
    void playSound(const QString& raw) const;

    std::unique_ptr<ProjectCatalog> m_catalog;
    UsageState& m_shown;
    platform::Sounds& m_sounds;
    QPointer<Preferences> m_preferences;
    QPointer<UsageStore> m_usage;
    std::function<void(const AgentSession&)> m_activateSession;
};
