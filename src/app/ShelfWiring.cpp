#include "app/ShelfWiring.h"

#include "notch/NotchViewModel.h"
#include "platform/Paths.h"
#include "shelfstore/ShelfStore.h"
#include "shelfstore/DroppableHostingView.h"
#include "shelf/ShelfViewModel.h"
#include "shelf/ShelfWindowController.h"
#include "usage/UsageStore.h"
#include "app/WorkspaceWiring.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindowController.h"

#include <QDesktopServices>
#include <QUrl>

ShelfWiring::ShelfWiring(Context context, QObject* parent) : QObject(parent), m_notch(&context.notch)
{
    // The shelf's folder keeps the name it has on disk since the first release.
    m_store = std::make_unique<ShelfStore>(context.root.isEmpty() ? platform::dataPath(QStringLiteral("Tray")) : context.root);
    m_model = std::make_unique<ShelfViewModel>(*m_store);
    m_window = std::make_unique<ShelfWindowController>(
        *m_model, ShelfWindowController::Services{context.overlay, context.timers, context.desktopSettings, {}});

    QPointer<ShelfWiring> self(this);
    QPointer<UsageStore> usage = context.usage;
    m_routing = std::make_unique<DropRouting>(DropRouting::Parts{
        context.clock,
        [self] { return self ? self->m_notch.data() : nullptr; },
        [self] { return self ? self->m_store.get() : nullptr; },
        [self] { return self ? self->m_catalog.data() : nullptr; },
        [self] { return self ? self->m_workspace.data() : nullptr; },
        [self] { return self && self->m_workspace ? self->m_attachments : nullptr; },
        [usage](const QString& id) -> std::optional<ProviderGlyph> {
            if (!usage)
                return std::nullopt;
            for (const ProviderSummary& summary : usage->providerSummaries()) {
                if (summary.id == id)
                    return summary.glyph;
            }
            return std::nullopt;
        },
        [self] {
            if (self && self->m_playSound)
                self->m_playSound();
        },
        {}});

    NotchWindowController& notch = context.notch;
    m_routing->installOnNotch(notch);
    m_routing->installOnShelf(*m_window, *m_model);

    // The panel points at the badge and keeps the notch open while it shows; the badge's
    // open state holds the panel.
    m_window->anchorFor = [self]() -> std::optional<NotesAnchor> {
        return self && self->m_notch ? self->m_notch->shelfAnchor() : std::nullopt;
    };
    m_window->onVisibilityChange = [self](bool shown) {
        if (self && self->m_notch)
            self->m_notch->hold(QStringLiteral("shelf"), shown);
    };
    m_window->onOpenFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    notch.onShelfOpen = [self](bool open) {
        if (self)
            self->m_window->setHold(ShelfPresence::kNotch, open);
    };

    connect(m_store.get(), &ShelfStore::itemsChanged, this, &ShelfWiring::mirrorItems);
    mirrorItems();
    if (context.workspace)
        wireWorkspace(*context.workspace);

    // The apps offered for filing: the providers the notch shows.
    if (usage) {
        const auto showApps = [self, usage] {
            if (!self || !usage)
                return;
            QList<ShelfViewModel::App> apps;
            for (const ProviderSnapshot& s : usage->snapshots())
                apps.append({s.id, s.displayName});
            self->m_model->setApps(apps);
        };
        showApps();
        connect(usage, &UsageStore::snapshotsChanged, this, showApps);
    }
}

ShelfWiring::~ShelfWiring() = default;

void ShelfWiring::mirrorItems()
{
    m_model->setItems(m_store->items());
    if (!m_notch)
        return;
    QStringList names;
    for (const ShelfStore::Item& item : m_store->items())
        names.append(item.filename);
    m_notch->model()->setShelfItems(names);
}

void ShelfWiring::setNotes(WorkspaceStore* store, AttachmentStore* attachments)
{
    m_workspace = store;
    m_attachments = attachments;
}

void ShelfWiring::setCatalog(ProjectCatalog* catalog)
{
    m_catalog = catalog;
    if (!catalog)
        return;
    m_model->setTree(catalog->tree());
    connect(catalog, &ProjectCatalog::treeChanged, this, [this, catalog] { m_model->setTree(catalog->tree()); });
}

void ShelfWiring::setPlaySound(std::function<void()> play)
{
    m_playSound = std::move(play);
}

void ShelfWiring::wireWorkspace(WorkspaceWiring& workspace)
{
    setNotes(&workspace.store(), &workspace.viewModel().attachments());
    // Both report after an import that can outlive the shelf.
    QPointer<ShelfWiring> self(this);
    workspace.controller().onDropped = [self](const QStringList& paths) {
        if (self)
            self->m_store->removeItems(paths);
    };
    workspace.viewModel().onDroppedFilesImported = [self](const QList<QUrl>& urls) {
        if (self)
            self->m_routing->unshelveDroppedFiles(DroppedPayload::files(urls));
    };
}

int ShelfWiring::pendingDropCount() const
{
    return m_routing->pendingDropCount() + (m_window->hostingView() ? m_window->hostingView()->pendingDropCount() : 0);
}

#include "moc_ShelfWiring.cpp"
