#pragma once

// Owns the notes workspace panel: builds it on the first show, places it (a card whose
// tail points at the ring of the scope's provider, or docked 12 points beside the notch),
// shows and hides it with fades, remembers the sizes the user gives it, follows the notch
// when it moves, and routes the panel's keys to the keyboard map.
//
// Only moves and resizes the user made count: the window system reports every frame
// change after the fact, the controller's own placements included, so a reported frame
// equal to the one the controller set last is not the user's.

#include "ui/TailedPlacement.h"
#include "ui/TailedPlacement.h"
#include "workspace/WorkspaceFrameMemory.h"
#include "workspace/WorkspaceKeyMap.h"
#include "workspace/WorkspacePanel.h"
#include "workspace/WorkspaceView.h"
#include "notes/NoteRecords.h"
#include "catalog/NoteScope.h"

#include "shelfstore/DroppableHostingView.h"
#include "shelfstore/DroppedPayload.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>


class QKeyEvent;
class QScreen;
class QVariantAnimation;
class WorkspaceAppearance;

class WorkspaceRoot;

class WorkspaceViewModel;

namespace platform {
class DesktopSettings;
class OverlayWindows;
}

class WorkspaceWindowController : public QObject {
    Q_OBJECT
public:
    struct NotchGeometry {
        NotchEdge edge;
        QRectF frame;          // the notch, in screen coordinates
        QScreen* screen = nullptr;
        QRectF visibleFrame;   // the screen's usable area
    };

    static constexpr int fadeInMs = 180;
    static constexpr int fadeOutMs = 140;

    // desktop: reduced motion for the panel's card and list, followed while they show.
    WorkspaceWindowController(WorkspaceViewModel& viewModel, WorkspaceFrameMemory memory,
                              platform::OverlayWindows& overlay, platform::DesktopSettings& desktop,
                              QObject* parent = nullptr);
    ~WorkspaceWindowController() override;

    // Installed by the application before first use.
    std::function<std::optional<NotchGeometry>()> notchGeometry;
    std::function<std::optional<NotesAnchor>(const NoteScope&)> anchorFor;
    std::function<void(bool visible)> onVisibilityChange;
    // Told the paths of dropped files that were filed into the notes (the shelf lets
    // them go).
    std::function<void(const QStringList& paths)> onDropped;
    // The application in front as the panel opens; typed notes name it as their source,
    // unless it is this one.
    struct FrontApplication {
        std::optional<QString> name;
        std::optional<QString> bundleIdentifier;
        std::optional<qint64> pid;
    };
    std::function<std::optional<FrontApplication>()> frontmostApplication;
    // The usable area of a screen (null: the screen's available geometry).
    std::function<QRectF(QScreen*)> visibleFrameOf;

    // Shows (or shows again) the panel; a given scope becomes the active scope first.
    void show(const std::optional<NoteScope>& scope = std::nullopt);
    // Hides the panel: abandons an inline edit, saves both stores, cleans up attachments.
    void hide();
    // Places the shown panel again unless the user moved it.
    void redock();
    // Puts the shown panel in front of the other overlay windows again (the notch after
    // a moment), without taking the keyboard.
    void raise();
    // Handles a key no view took; true when handled.
    bool handlePanelKey(QKeyEvent* event);

    bool isShowing() const { return m_isShowing; }
    bool isDetached() const { return m_isDetached; }
    WorkspacePanel* panel() const { return m_panel; }
    WorkspaceView* view() const { return m_view; }
    DroppableHostingView* hosting() const { return m_hosting; }
    WorkspaceAppearance& appearance() const { return *m_appearance; }
    const std::optional<NotesAnchor>& anchor() const { return m_anchor; }
    // The frame the controller set last.
    const QRectF& placedFrame() const { return m_placedFrame; }

    // A reported frame change of the panel (also called by the panel's move and resize
    // events, one event-loop turn later).
    void rememberFrame();

private:
    struct Target {
        QRectF frame;
        std::optional<NotesAnchor> anchor;
    };
    Target targetFrame(const NotchGeometry& geometry) const;
    WorkspacePanel* makePanel(const QRectF& frame);
    void place(const QRectF& frame);
    void applyTail(const Target& target);
    void fadeTo(double opacity, int ms, std::function<void()> done = {});
    void runKey(const WorkspaceKeyMap::Decision& decision);
    QCoro::Task<> handleDrop(DroppedPayload payload);
    QRectF visibleFrame(QScreen* screen) const;

    WorkspaceViewModel& m_viewModel;
    WorkspaceFrameMemory m_memory;
    platform::OverlayWindows& m_overlay;
    platform::DesktopSettings& m_desktop;
    WorkspaceAppearance* m_appearance;
    QPointer<WorkspacePanel> m_panel;
    QPointer<WorkspaceView> m_view;
    QPointer<DroppableHostingView> m_hosting;
    QPointer<QVariantAnimation> m_fade;
    std::optional<NotesAnchor> m_anchor;
    QRectF m_placedFrame;
    bool m_isShowing = false;
    bool m_isDetached = false;
    bool m_isPlacing = false;
};
