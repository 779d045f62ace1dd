#include "app/CatalogWiring.h"

#include "app/ShelfWiring.h"
#include "app/TurnEvents.h"
#include "app/WorkspaceWiring.h"
#include "core/Preferences.h"
#include "input/NoteSound.h"
#include "usage/UsageState.h"
#include "usage/UsageStore.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindowController.h"
#include "notes/NoteLinks.h"
#include "notes/WorkspaceStore.h"

CatalogWiring::CatalogWiring(std::unique_ptr<ProjectCatalog> catalog, Parts parts, QObject* parent)
    : QObject(parent), m_catalog(std::move(catalog)), m_shown(parts.shown), m_sounds(parts.sounds),
      m_preferences(parts.preferences), m_usage(parts.usage), m_activateSession(std::move(parts.activateSession))
{
}

CatalogWiring::~CatalogWiring() = default;

std::function<ProjectCatalog*()> CatalogWiring::weakCatalog() const
{
    QPointer<ProjectCatalog> catalog(m_catalog.get());
    return [catalog] { return catalog.data(); };
}

QHash<QString, QString> CatalogWiring::threadNames(const CatalogTree& tree)
{
    QHash<QString, QString> names;
    for (auto provider = tree.cbegin(); provider != tree.cend(); ++provider) {
        for (const ProjectEntry& project : provider.value()) {
            for (const ThreadEntry& thread : project.threads)
                names.insert(thread.threadID, thread.name);
        }
    }
    return names;
}

void CatalogWiring::start()
{
    ProjectCatalog* catalog = m_catalog.get();
    UsageState* shown = &m_shown;
    catalog->setSessions(shown->sessions());
    connect(shown, &UsageState::sessionsChanged, catalog, [catalog, shown] { catalog->setSessions(shown->sessions()); });
    const auto showNames = [catalog, shown] { shown->setThreadNames(threadNames(catalog->tree())); };
    showNames();
    connect(catalog, &ProjectCatalog::treeChanged, shown, showNames);
    catalog->start(refreshInterval);
}

void CatalogWiring::stop()
{
    m_catalog->stop();
}

void CatalogWiring::wireWorkspace(WorkspaceWiring& workspace)
{
    ProjectCatalog* catalog = m_catalog.get();
    WorkspaceViewModel* model = &workspace.viewModel();
    const auto showTree = [catalog, model] { model->setTree(catalog->tree()); };
    showTree();
    connect(catalog, &ProjectCatalog::treeChanged, model, showTree);

    model->onOpenSession = m_activateSession;

    // Linking against the empty history of a catalog that has not read yet would give
    // each captured note its provider alone, and a linked note never qualifies again.
    connect(
        catalog, &ProjectCatalog::readFinished, &workspace, [this, &workspace] { linkCapturedNotes(workspace); },
        Qt::SingleShotConnection);
}

void CatalogWiring::linkCapturedNotes(WorkspaceWiring& workspace)
{
    QPointer<ProjectCatalog> catalog(m_catalog.get());
    NoteLinkLookups lookups;
    lookups.threads = [catalog](const QString& providerID, const QDateTime& date) {
        return catalog ? catalog->threads(providerID, date) : ThreadRecords();
    };
    lookups.threadName = [catalog](const QString& providerID, const QString& path,
                                   const QString& threadID) -> std::optional<QString> {
        if (!catalog)
            return std::nullopt;
        for (const ThreadEntry& thread : catalog->project(providerID, path)) {
            if (thread.threadID == threadID)
                return thread.name;
        }
        return std::nullopt;
    };
    QList<WorkspaceStore::ProviderName> providers;
    if (m_usage) {
        for (const ProviderSummary& summary : m_usage->providerSummaries())
            providers.append({summary.id, summary.name});
    }
    workspace.store().linkCapturedNotes(lookups, providers);
}

void CatalogWiring::playSound(const QString& raw) const
{
    input::play(input::noteSoundFromRawValue(raw).value_or(input::NoteSound::none), m_sounds);
}

void CatalogWiring::wireShelf(ShelfWiring& shelf)
{
    shelf.setCatalog(m_catalog.get());
    QPointer<CatalogWiring> self(this);
    shelf.setPlaySound([self] {
        if (self && self->m_preferences)
            self->playSound(self->m_preferences->captureSound());
    });
}

void CatalogWiring::wireTurnEvents(TurnEvents& events, WorkspaceWiring* workspace)
{
    TurnEvents::Hooks& hooks = events.hooks();
    QPointer<ProjectCatalog> catalog(m_catalog.get());
    hooks.lookup = [catalog](const QString& providerID,
                             const QString& threadID) -> std::optional<ProjectCatalog::Match> {
        return catalog ? catalog->lookup(providerID, threadID) : std::nullopt;
    };
    hooks.catalogTree = [catalog]() -> std::optional<CatalogTree> {
        return catalog ? std::optional<CatalogTree>(catalog->tree()) : std::nullopt;
    };
    QPointer<CatalogWiring> self(this);
    hooks.playSound = [self] {
        if (self && self->m_preferences)
            self->playSound(self->m_preferences->agentTurnSound());
    };
    QPointer<WorkspaceWiring> weakWorkspace(workspace);
    hooks.workspaceShowsProvider = [weakWorkspace](const QString& providerID) {
        return weakWorkspace && weakWorkspace->controller().isShowing() &&
               weakWorkspace->store().activeScope().providerID == providerID;
    };
    hooks.setActiveScope = [weakWorkspace](const NoteScope& scope) {
        if (weakWorkspace)
            weakWorkspace->store().setActiveScope(scope);
    };
    hooks.activateSession = m_activateSession;
}

#include "moc_CatalogWiring.cpp"
