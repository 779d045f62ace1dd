// The notch's interaction: which state it is in from moment to moment
// (collapsed, open, held open, showing a moment), which card shows, what a
// click does and how long a moment stays.

#include "notch/NotchHostingViews.h"
#include "notch/NotchPanel.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/Timers.h"

#include <QPolygonF>
#include <QRegion>

#include <algorithm>

QList<QRectF> NotchWindowController::liveRegion() const
{
    const NotchPanelGeometry geometry = panelGeometry();
    if (!m_model->isExpanded())
        return {geometry.collapsedHitRect()};
    QList<QRectF> rects{geometry.notchRect()};
    for (const QRectF& badge : {geometry.badgeHitRect(m_model->orbHitPoints()),
                                geometry.badgeHitRect(m_model->trayHitPoints())}) {
        if (!badge.isEmpty())
            rects.append(badge);
    }
    return rects;
}

bool NotchWindowController::liveRegionContains(QPointF point) const
{
    const QList<QRectF> rects = liveRegion();
    return std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) { return r.contains(point); });
}

QList<QRectF> NotchWindowController::hitRegions() const
{
    QList<QRectF> rects = liveRegion();
    if (m_model->isExpanded() && m_model->hoveredIndex()) {
        if (const std::optional<QRectF> card = panelGeometry().cardHitRect(*m_model->hoveredIndex()))
            rects.append(*card);
    }
    return rects;
}

void NotchWindowController::updateHitRegions()
{
    // The views and the window take the regions at the size they are shown.
    const double scale = m_model->displayScale();
    QList<QRectF> rects;
    for (const QRectF& r : hitRegions())
        rects.append(QRectF(r.topLeft() * scale, r.size() * scale));
    if (m_hostingView)
        m_hostingView->setInteractiveRects(rects);
    if (m_containerView)
        m_containerView->setDragRects(rects);
    // Outside the rectangles the panel takes no pointer input at all, so
    // clicks, right clicks and scrolls there reach the windows below.
    if (m_panel) {
        m_panel->setInputRects(rects);
        // Without a compositor the window has the shape of what it paints, and the gap between
        // the strip and a drop card paints nothing: a drag source crossing it would find the
        // desktop there and leave the notch, and the card would close before its rows are
        // reached. The way across stays in the shape while the drop card shows.
        QRegion bridge;
        const std::optional<int> target = m_model->dropTargetIndex();
        if (m_model->isDragging() && m_model->isExpanded() && target && m_model->hoveredIndex() == target
            && !m_model->dropRows().isEmpty()) {
            QPolygonF way = panelGeometry().cardBridge(*target);
            for (QPointF& p : way)
                p *= scale;
            bridge = QRegion(way.toPolygon());
        }
        m_panel->setShapeBridge(bridge);
    }
}

void NotchWindowController::setPointing(bool pointing)
{
    if (pointing == m_isPointing)
        return;
    m_isPointing = pointing;
    if (!m_panel)
        return;
    if (pointing)
        m_panel->setCursor(Qt::PointingHandCursor);
    else
        m_panel->unsetCursor();
}

void NotchWindowController::popPointing()
{
    setPointing(false);
}

void NotchWindowController::pointerMoved()
{
    if (!m_panel)
        return;
    if (m_model->moment()) {
        updateHitRegions();
        return;
    }
    const QPointF p = pointerInPanel();
    const NotchPanelGeometry geometry = panelGeometry();
    const bool expanded = m_model->isExpanded();
    const std::optional<int> hovered = m_model->hoveredIndex();
    const std::optional<QRectF> hoveredCard = hovered ? geometry.cardHitRect(*hovered) : std::nullopt;
    const bool overCard = expanded && hoveredCard && hoveredCard->contains(p);
    setPointerInside(liveRegionContains(p) || overCard);

    std::optional<int> ring;
    if (m_model->isDocked()) {
        ring = std::nullopt;  // a docked notch shows no cards
    } else if (expanded && geometry.notchRect().contains(p)) {
        ring = geometry.ringIndex(alongCoordinate(m_model->edge(), p));
    } else if (overCard) {
        ring = hovered;  // the card keeps its ring while the pointer is on it
    }

    const bool settings = expanded && geometry.badgeContains(m_model->orbHitPoints(), p);
    if (settings != m_model->isHoveringSettings())
        m_model->setIsHoveringSettings(settings);
    const bool tray = expanded && geometry.badgeContains(m_model->trayHitPoints(), p);
    if (tray != m_model->isHoveringTray()) {
        m_model->setIsHoveringTray(tray);
        if (onTrayOpen)
            onTrayOpen(m_model->isTrayOpen());
    }
    bool notes = false;
    if (expanded && onOpenNotes && hovered) {
        const std::optional<QPointF> local = geometry.cardPoint(*hovered, p);
        const std::optional<QRectF> row = m_model->cardMetrics(*hovered).notesRow;
        notes = local && row && row->contains(*local);
    }

    if (expanded && ring)
        setPointing(true);
    else
        setPointing(settings || notes);

    if (!ring) {
        if (m_model->hoveredIndex() && !m_clearHoverWork) {
            m_clearHoverWork = m_services.timers.singleShot(hoverGrace, [this] {
                m_clearHoverWork.reset();
                m_model->setHoveredIndex(std::nullopt);
            });
        }
    } else {
        m_clearHoverWork.reset();
        if (m_model->hoveredIndex() != ring)
            m_model->setHoveredIndex(ring);
    }
    updateHitRegions();
}

void NotchWindowController::setPointerInside(bool inside)
{
    if (inside) {
        m_foldWork.reset();
        if (!m_model->isExpanded())
            m_model->setIsExpanded(true);
        return;
    }
    if (m_model->isExpanded() && !m_model->keepsOpen() && !m_model->moment() && !m_foldWork)
        m_foldWork = m_services.timers.singleShot(foldGrace, [this] { fold(); });
}

void NotchWindowController::fold()
{
    m_foldWork.reset();
    if (m_model->keepsOpen() || m_model->moment())
        return;
    m_model->setIsExpanded(false);
    if (m_model->hoveredIndex())
        m_model->setHoveredIndex(std::nullopt);
    popPointing();
    updateHitRegions();
}

bool NotchWindowController::handleClick(QPointF p)
{
    if (m_model->moment()) {
        endMoment();
        return true;
    }
    if (!m_panel || !m_model->isExpanded()) {
        setPointerInside(true);
        return true;
    }
    const NotchPanelGeometry geometry = panelGeometry();
    if (geometry.badgeContains(m_model->orbHitPoints(), p)) {
        if (onOpenSettings)
            onOpenSettings();
        return true;
    }
    const QList<ProviderSnapshot>& snapshots = m_model->snapshots();
    if (geometry.notchRect().contains(p)) {
        const std::optional<int> i = geometry.ringIndex(alongCoordinate(m_model->edge(), p));
        if (i && *i < snapshots.size()) {
            const ProviderSnapshot s = snapshots.at(*i);
            if (onRingClicked && onRingClicked(s))
                return true;
            if (s.status.kind == ProviderStatus::Kind::AccessDenied) {
                if (onReauthorizeProvider)
                    onReauthorizeProvider(s.id);
            } else if (s.status.kind == ProviderStatus::Kind::NeedsAuth && s.canSignInByClick) {
                if (onSignInProvider)
                    onSignInProvider(s.id);
            } else if (onRefreshProvider) {
                onRefreshProvider(s.id);
            }
            return true;
        }
    }
    if (const std::optional<int> hovered = m_model->hoveredIndex()) {
        if (const std::optional<QPointF> local = geometry.cardPoint(*hovered, p)) {
            const std::optional<QRectF> row = m_model->cardMetrics(*hovered).notesRow;
            if (row && row->contains(*local) && onOpenNotes && *hovered < snapshots.size())
                onOpenNotes(snapshots.at(*hovered));
            return true;
        }
    }
    togglePinned();
    return true;
}

void NotchWindowController::flash(const NotchMoment& moment, std::optional<std::chrono::milliseconds> dwell)
{
    m_momentWork.reset();
    m_foldWork.reset();
    m_clearHoverWork.reset();
    popPointing();
    m_model->setHoveredIndex(std::nullopt);
    m_model->setMoment(moment);
    if (!m_model->isExpanded())
        m_model->setIsExpanded(true);
    updateHitRegions();
    m_momentWork = m_services.timers.singleShot(dwell.value_or(momentDwell), [this] { endMoment(); });
}

void NotchWindowController::endMoment()
{
    m_momentWork.reset();
    if (!m_model->moment())
        return;
    const bool inside = m_panel && liveRegionContains(pointerInPanel());
    m_model->setMoment(std::nullopt);
    if (!inside)
        setPointerInside(false);
    updateHitRegions();
}

void NotchWindowController::togglePinned()
{
    if (m_model->isAlwaysOn())
        return;
    m_model->setIsPinned(!m_model->isPinned());
    if (m_model->isPinned()) {
        m_foldWork.reset();
        if (!m_model->isExpanded())
            m_model->setIsExpanded(true);
    }
    updateHitRegions();
}

void NotchWindowController::applyVisibility(NotchVisibility visibility)
{
    switch (visibility) {
    case NotchVisibility::AlwaysShow:
        if (m_panel)
            m_panel->orderFront();
        m_model->setIsAlwaysOn(true);
        m_model->setIsPinned(false);
        m_foldWork.reset();
        m_model->setIsExpanded(true);
        break;
    case NotchVisibility::OnHover:
        if (m_panel)
            m_panel->orderFront();
        m_model->setIsAlwaysOn(false);
        m_model->setIsPinned(false);
        m_model->setIsExpanded(false);
        m_model->setHoveredIndex(std::nullopt);
        break;
    case NotchVisibility::Hidden:
        m_model->setIsAlwaysOn(false);
        m_model->setIsPinned(false);
        m_model->setIsExpanded(false);
        m_model->setHoveredIndex(std::nullopt);
        if (m_panel)
            m_panel->orderOut();
        break;
    }
    popPointing();
    updateHitRegions();
}

void NotchWindowController::hold(const QString& reason, bool on)
{
    if (on)
        m_holds.insert(reason);
    else
        m_holds.remove(reason);
    updateHeld(!m_holds.isEmpty());
}

void NotchWindowController::updateHeld(bool docked)
{
    if (docked == m_model->isDocked())
        return;
    m_model->setIsDocked(docked);
    if (docked) {
        m_foldWork.reset();
        m_model->setHoveredIndex(std::nullopt);
        m_model->setIsExpanded(true);
    } else if (m_panel && !liveRegionContains(pointerInPanel())) {
        setPointerInside(false);
    }
    updateHitRegions();
}
