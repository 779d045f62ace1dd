#pragma once

// The shelf as the app wires it: the store in its folder of the data folder, the panel's model
// and controller, the drop routing, and their hooks into the notch (the badge's count and
// open state, the panel's anchor and the notch's "shelf" hold, the drop callbacks). The
// notes store, its attachments, the project catalog and the capture sound are handed in
// once they exist; until then drops on rings are refused and filings do nothing.
// Built and owned by AppDelegate; GUI thread only.

#include "app/DropRouting.h"
#include "catalog/ProjectCatalog.h"
#include "notch/NotchWindowController.h"
#include "usage/UsageStore.h"
#include "notes/WorkspaceStore.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class ShelfViewModel;
class WorkspaceViewModel;
class WorkspaceWiring;
class ShelfWindowController;
class ShelfStore;

namespace platform {
class DesktopSettings;
class Clock;
class OverlayWindows;
class TimerSource;
}

class ShelfWiring final : public QObject {
    Q_OBJECT
public:
    struct Context {
        platform::Clock& clock;
        platform::TimerSource& timers;
        platform::OverlayWindows& overlay;
        platform::DesktopSettings& desktopSettings;
        NotchWindowController& notch;
        QPointer<UsageStore> usage;
        QString root;  // empty: the shelf's folder in the data folder
        // The notes the shelf files into; its panel's drops of shelf items take them off the
        // shelf. None: filings do nothing until setNotes.
        WorkspaceWiring* workspace = nullptr;
    };

    explicit ShelfWiring(Context context, QObject* parent = nullptr);
    ~ShelfWiring() override;

    void setNotes(WorkspaceStore* store, AttachmentStore* attachments);
    void setCatalog(ProjectCatalog* catalog);
    void setPlaySound(std::function<void()> play);

    ShelfStore& store() const { return *m_store; }
    ShelfViewModel& model() const { return *m_model; }
    ShelfWindowController& window() const { return *m_window; }
    DropRouting& routing() const { return *m_routing; }
    // Drops in flight on the notch and the panel, and shelf items being filed.
    int pendingDropCount() const;

private:
    void mirrorItems();
    // Shelf items dropped on the panel leave the shelf once the notes holding them are saved;
    // those attached to a note by a drop on the composer, once they are attached.
    void wireWorkspace(WorkspaceWiring& workspace);

    QPointer<NotchWindowController> m_notch;
    QPointer<WorkspaceStore> m_workspace;
    AttachmentStore* m_attachments = nullptr;
    QPointer<ProjectCatalog> m_catalog;
    std::function<void()> m_playSound;
    std::unique_ptr<ShelfStore> m_store;
    std::unique_ptr<ShelfViewModel> m_model;
    std::unique_ptr<ShelfWindowController> m_window;
    std::unique_ptr<DropRouting> m_routing;
};
