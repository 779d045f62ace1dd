#pragma once

// Owns the shelf panel: a small floating panel beside the notch's shelf badge that shows
// the shelf's items. It never decides on its own to open: it shows while a named hold
// remains (see ShelfPresence) and fades out 0.6 s after the last one goes. Drops on the
// panel go to onDrop. The panel is made on the first show and kept.

#include "ui/TailedPlacement.h"
#include "shelfstore/DroppedPayload.h"
#include "shelf/ShelfPresence.h"
#include "shelf/ShelfView.h"
#include "workspace/WorkspacePanel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class DroppableHostingView;
class QVariantAnimation;
class ShelfViewModel;

namespace platform {
class DesktopSettings;
class OverlayWindows;
class TimerSource;
}

class ShelfWindowController : public QObject {
    Q_OBJECT
public:
    struct Services {
        platform::OverlayWindows& overlay;
        platform::TimerSource& timers;
        // Reduced motion for the panel's content, followed while it shows.
        platform::DesktopSettings& desktopSettings;
        // The pointer in screen coordinates (null: the system pointer).
        std::function<QPoint()> pointer;
    };

    static constexpr double preferredWidth = 249.7094017094017;
    static constexpr double preferredHeight = 500;
    static constexpr int fadeInMs = 180;
    static constexpr int fadeOutMs = 140;

    ShelfWindowController(ShelfViewModel& viewModel, Services services, QObject* parent = nullptr);
    ~ShelfWindowController() override;

    // Where the panel's tail points: the notch's shelf badge; none keeps the panel hidden.
    std::function<std::optional<NotesAnchor>()> anchorFor;
    // True on every show, false on every hide.
    std::function<void(bool shown)> onVisibilityChange;
    // What is dropped onto the panel.
    std::function<QCoro::Task<>(DroppedPayload)> onDrop;
    // Opens the shelf folder (from the storage message).
    std::function<void(const QString& folder)> onOpenFolder;

    // Adds or removes a reason to stay open ("notch", "drag", "pointer").
    void setHold(const QString& reason, bool on) { m_presence.setHold(reason, on); }
    // Hides at once and forgets every hold.
    void close() { m_presence.close(); }

    bool isShowing() const { return m_presence.isShowing(); }
    const ShelfPresence& presence() const { return m_presence; }
    const ShelfView::Appearance& appearance() const { return m_appearance; }
    WorkspacePanel* panel() const { return m_panel; }
    ShelfView* view() const { return m_view; }
    DroppableHostingView* hostingView() const { return m_hosting; }

private:
    bool show();
    void hide();
    void makePanel(const QRect& frame);
    void setAppearance(const ShelfView::Appearance& appearance, const AnimationCurve& curve = AnimationCurve::none());
    void fadeTo(double opacity, int ms);

    ShelfViewModel& m_viewModel;
    Services m_services;
    ShelfPresence m_presence;
    ShelfView::Appearance m_appearance;
    QPointer<WorkspacePanel> m_panel;
    ShelfView* m_view = nullptr;
    DroppableHostingView* m_hosting = nullptr;
    QVariantAnimation* m_fade = nullptr;
};
