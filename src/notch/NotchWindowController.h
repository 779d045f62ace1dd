#pragma once

// Owns the notch overlay: the one panel that hugs a screen edge and shows
// the notch's root view. Creates and places the panel, keeps it on the
// preferred screen and at the right size as screens, the edge and the number
// of rings change, runs the pointer tick and the clock, answers where the
// notch is for the panels that dock at it, and runs the notch's interaction:
// moments, clicks, pinning, visibility and holds. The pointer's hovering,
// unfolding and folding run in its NotchPointer, drag and drop in its
// NotchDragDrop, the right click's menu in its NotchContextMenu. Screen
// coordinates are Qt's (logical pixels, y down); panel coordinates have their
// origin at the panel's top left.

#include "ui/NotchEdge.h"
#include "notch/NotchDragDrop.h"
#include "notch/NotchMoment.h"
#include "notch/NotchPanelGeometry.h"
#include "notch/NotchPointer.h"
#include "notch/NotchVisibility.h"
#include "usage/AgentSession.h"
#include "usage/UsageModel.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class NotchContainerView;
class NotchContextMenu;
class NotchHostingView;
class NotchPanel;
class NotchViewModel;
class QMenu;
class QMimeData;
class QScreen;
class QVariantAnimation;


namespace platform {
class Clock;
class DesktopSettings;
class OverlayWindows;
class PointerMotion;
class TimerHandle;
class TimerSource;
}

class NotchWindowController : public QObject {
    Q_OBJECT
public:
    struct Services {
        platform::OverlayWindows& overlay;
        platform::TimerSource& timers;
        platform::Clock& clock;
        // Reduced motion, followed by the notch's view while it runs.
        platform::DesktopSettings& desktopSettings;
        // The pointer in screen coordinates (null: the system pointer).
        std::function<QPoint()> pointer;
        // The screens, the primary first (null: the application's screens).
        std::function<QList<QScreen*>()> screens;
        // Tells the pointer's next movement, so the pointer tick can rest while the pointer
        // stands still away from the folded notch (null or unavailable: it never rests).
        platform::PointerMotion* pointerMotion = nullptr;
    };

    struct SignInItem {
        QString title;
        std::function<void()> action;
    };

    struct Geometry {
        NotchEdge edge;
        QRectF frame;
        QScreen* screen = nullptr;
    };

    static constexpr std::chrono::milliseconds cursorInterval{300};
    static constexpr std::chrono::milliseconds clockInterval{30000};
    static constexpr std::chrono::milliseconds hoverGrace = NotchPointer::hoverGrace;
    static constexpr std::chrono::milliseconds foldGrace = NotchPointer::foldGrace;
    static constexpr std::chrono::milliseconds momentDwell{1600};
    static constexpr std::chrono::milliseconds edgeFade{160};
    static constexpr std::chrono::milliseconds reopenDelay{50};
    // Rows fan out on the next turn of the event loop after a ring becomes the target.
    static constexpr std::chrono::milliseconds fanOutDelay = NotchDragDrop::fanOutDelay;

    explicit NotchWindowController(Services services, QObject* parent = nullptr);
    ~NotchWindowController() override;

    NotchViewModel* model() const { return m_model; }

    // Callbacks; one that is not set makes its event do nothing (false where
    // an answer is asked).
    std::function<void()> onRefresh;
    QList<SignInItem> signInItems;
    std::function<void(const QString& providerID)> onRefreshProvider;
    std::function<void(const QString& providerID)> onSignInProvider;
    std::function<void(const QString& providerID)> onReauthorizeProvider;
    std::function<void()> onOpenSettings;
    std::function<void(const ProviderSnapshot&)> onOpenNotes;
    std::function<bool(const ProviderSnapshot&)> onRingClicked;
    std::function<void(bool open)> onShelfOpen;
    std::function<QMenu*()> spacesMenuProvider;
    std::function<void()> onToggleWorkspace;
    std::function<void()> onRelocated;
    std::function<void()> onExplore;
    // "Quit Tallyvane" (null: the application quits at once).
    std::function<void()> onQuit;

    // Drag and drop. A drop callback reads what it needs from the dragged data before it
    // returns (the data goes when the drop ends) and answers whether it took the drop.
    std::function<bool(const QMimeData*)> canReadDrag;
    std::function<bool(const ProviderSnapshot&, const QMimeData*)> onDropOnRing;
    std::function<bool(const ProviderSnapshot&, const AgentSession&, const QMimeData*)> onDropOnThread;
    std::function<bool(const QMimeData*)> onDropOnShelf;
    // Where a drop on that provider's ring would be filed.
    std::function<std::optional<QString>(const QString& providerID)> dropDestinationProvider;

    void start();
    void stop();
    // Shows a moment at once, replacing any other; it ends after dwell
    // (default momentDwell).
    void flash(const NotchMoment& moment, std::optional<std::chrono::milliseconds> dwell = std::nullopt);
    void applyVisibility(NotchVisibility visibility);
    void applyEdge(NotchEdge edge);
    // Adds or removes a reason that keeps the notch docked open.
    void hold(const QString& reason, bool on);
    // Puts the notch's window in front of the panels docked at it (while a moment shows,
    // which grows past them).
    void raisePanel();

    std::optional<NotesAnchor> ringAnchor(const QString& providerID) const;
    std::optional<NotesAnchor> shelfAnchor() const;
    std::optional<Geometry> notchGeometry() const;

    // The context menu, built anew from the current state; the caller owns it.
    QMenu* makeContextMenu();

    // Interaction.
    void pointerMoved() { m_pointer->moved(); }
    bool handleClick(QPointF point);
    void endMoment();
    void togglePinned();

    // Drag and drop runs in its own object (NotchDragDrop), through the callbacks above.
    bool isFanOutPending() const { return m_dragDrop->isFanOutPending(); }

    // State, for the views and tests.
    NotchPanel* panel() const;
    NotchHostingView* hostingView() const;
    NotchContainerView* containerView() const;
    bool isObserving() const { return m_isObserving; }
    bool isPointing() const { return m_pointer->isPointing(); }
    bool isFoldPending() const { return m_pointer->isFoldPending(); }
    bool isHoverClearPending() const { return m_pointer->isHoverClearPending(); }
    const QSet<QString>& holds() const { return m_holds; }
    QList<QRectF> hitRegions() const { return m_pointer->hitRegions(); }
    NotchPanelGeometry panelGeometry() const;

private:
    void layoutPanel(std::optional<int> count = std::nullopt);
    void createPanel(const QRect& frame);
    void startCursorTimer();
    void startClockTimer();
    // Runs the pointer tick again when it rests (a watch on the pointer waits instead).
    void wakeCursorTimer();
    // After a tick: while the notch is folded, no moment shows and one screen is there to
    // follow, nothing changes until the pointer moves or the notch changes; the tick then
    // rests until the pointer's next movement, and a change of the notch wakes it.
    void restCursorTimer();
    void cursorTick();
    void finishEdgeChange(int token, NotchEdge edge, bool wasExpanded);
    void updateHeld(bool docked);
    QList<QScreen*> screens() const;
    QScreen* preferred() const;
    QScreen* anchorScreen() const;
    std::optional<NotesAnchor> anchorAt(double along) const;

    Services m_services;
    NotchViewModel* m_model;
    std::unique_ptr<NotchPointer> m_pointer;
    std::unique_ptr<NotchDragDrop> m_dragDrop;
    NotchContextMenu* m_contextMenu;
    QPointer<NotchPanel> m_panel;
    QPointer<NotchHostingView> m_hostingView;
    QPointer<NotchContainerView> m_containerView;
    QList<QMetaObject::Connection> m_subscriptions;
    std::unique_ptr<platform::TimerHandle> m_cursorTimer;
    std::unique_ptr<platform::TimerHandle> m_clockTimer;
    std::unique_ptr<platform::TimerHandle> m_momentWork;
    std::unique_ptr<platform::TimerHandle> m_edgeWork;
    std::unique_ptr<platform::TimerHandle> m_reopenWork;
    QVariantAnimation* m_fade = nullptr;
    std::optional<QRect> m_lastVisibleFrame;
    bool m_isObserving = false;
    int m_edgeChange = 0;
    int m_lastCount = -1;
    QSet<QString> m_holds;
};
