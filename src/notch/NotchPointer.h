#pragma once

// The pointer over the notch: the live region (what the pointer opens the notch on) and the
// hit regions (where the panel takes pointer input at all, given to the panel and its views),
// the pointing hand, the ring the pointer hovers (kept a short grace after the pointer leaves
// it), unfolding as the pointer comes in and folding a while after it leaves. Owned by the
// notch's window controller, which hands it the model, the panel's geometry and views and the
// callbacks the pointer's moves reach. Points are in panel coordinates.

#include "notch/NotchPanelGeometry.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QPointF>
#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>

class NotchContainerView;
class NotchHostingView;
class NotchPanel;
class NotchViewModel;

namespace platform {
class TimerHandle;
class TimerSource;
}

class NotchPointer {
public:
    static constexpr std::chrono::milliseconds hoverGrace{250};
    static constexpr std::chrono::milliseconds foldGrace{450};

    struct Host {
        NotchViewModel& model;
        platform::TimerSource& timers;
        std::function<NotchPanelGeometry()> geometry;
        // The pointer in screen coordinates (null: the system pointer).
        std::function<QPoint()> pointer;
        // The shelf's open state changed as the pointer went over the shelf badge or left it.
        std::function<void(bool open)> shelfOpen;
        // Whether a card's notes row opens the notes (and so shows the pointing hand).
        std::function<bool()> opensNotes;
    };

    explicit NotchPointer(Host host);
    ~NotchPointer();
    NotchPointer(const NotchPointer&) = delete;
    NotchPointer& operator=(const NotchPointer&) = delete;

    // The panel and its views, once they exist; until then the pointer moves nothing.
    void attach(NotchPanel* panel, NotchHostingView* hostingView, NotchContainerView* containerView);

    // The pointer's position in the panel (with no panel: its position on the screen).
    QPointF position() const;
    QList<QRectF> liveRegion() const;
    bool liveRegionContains(QPointF point) const;
    // The live region and, while it shows, the hovered card.
    QList<QRectF> hitRegions() const;
    void updateHitRegions();

    void moved();
    void setInside(bool inside);
    void setPointing(bool pointing);
    void cancelFold();
    void cancelHoverClear();

    bool isPointing() const { return m_isPointing; }
    bool isFoldPending() const { return bool(m_foldWork); }
    bool isHoverClearPending() const { return bool(m_clearHoverWork); }

private:
    void fold();

    Host m_host;
    QPointer<NotchPanel> m_panel;
    QPointer<NotchHostingView> m_hostingView;
    QPointer<NotchContainerView> m_containerView;
    std::unique_ptr<platform::TimerHandle> m_clearHoverWork;
    std::unique_ptr<platform::TimerHandle> m_foldWork;
    bool m_isPointing = false;
};
