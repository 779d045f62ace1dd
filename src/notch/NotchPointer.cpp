#include "notch/NotchPointer.h"

#include "notch/NotchHostingViews.h"
#include "notch/NotchPanel.h"
#include "notch/NotchViewModel.h"
#include "platform/Timers.h"

#include <QCursor>

#include <algorithm>

NotchPointer::NotchPointer(Host host) : m_host(std::move(host)) {}

NotchPointer::~NotchPointer() = default;

void NotchPointer::attach(NotchPanel* panel, NotchHostingView* hostingView, NotchContainerView* containerView)
{
    m_panel = panel;
    m_hostingView = hostingView;
    m_containerView = containerView;
}

QPointF NotchPointer::position() const
{
    const QPoint pointer = m_host.pointer ? m_host.pointer() : QCursor::pos();
    return QPointF(pointer - (m_panel ? m_panel->geometry().topLeft() : QPoint())) / m_host.model.displayScale();
}

QList<QRectF> NotchPointer::liveRegion() const
{
    const NotchViewModel& model = m_host.model;
    const NotchPanelGeometry geometry = m_host.geometry();
    if (!model.isExpanded())
        return {geometry.collapsedHitRect()};
    QList<QRectF> rects{geometry.notchRect()};
    for (const QRectF& badge : {geometry.badgeHitRect(model.orbHitPoints()),
                                geometry.badgeHitRect(model.shelfHitPoints())}) {
        if (!badge.isEmpty())
            rects.append(badge);
    }
    return rects;
}

bool NotchPointer::liveRegionContains(QPointF point) const
{
    const QList<QRectF> rects = liveRegion();
    return std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) { return r.contains(point); });
}

QList<QRectF> NotchPointer::hitRegions() const
{
    const NotchViewModel& model = m_host.model;
    QList<QRectF> rects = liveRegion();
    if (model.isExpanded() && model.hoveredIndex()) {
        if (const std::optional<QRectF> card = m_host.geometry().cardHitRect(*model.hoveredIndex()))
            rects.append(*card);
    }
    return rects;
}

void NotchPointer::updateHitRegions()
{
    const NotchViewModel& model = m_host.model;
    // The views and the window take the regions at the size they are shown.
    const double scale = model.displayScale();
    QList<QRectF> rects;
    for (const QRectF& r : hitRegions())
        rects.append(QRectF(r.topLeft() * scale, r.size() * scale));
    if (m_hostingView)
        m_hostingView->setInteractiveRects(rects);
    if (m_containerView)
        m_containerView->setDragRects(rects);
    // Outside the rectangles the panel takes no pointer input at all, so
    // clicks, right clicks and scrolls there reach the windows below.
    if (m_panel)
        m_panel->setInputRects(rects);
}

void NotchPointer::setPointing(bool pointing)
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

void NotchPointer::moved()
{
    NotchViewModel& model = m_host.model;
    if (!m_panel)
        return;
    if (model.moment()) {
        updateHitRegions();
        return;
    }
    const QPointF p = position();
    const NotchPanelGeometry geometry = m_host.geometry();
    const bool expanded = model.isExpanded();
    const std::optional<int> hovered = model.hoveredIndex();
    const std::optional<QRectF> hoveredCard = hovered ? geometry.cardHitRect(*hovered) : std::nullopt;
    const bool overCard = expanded && hoveredCard && hoveredCard->contains(p);
    setInside(liveRegionContains(p) || overCard);

    std::optional<int> ring;
    if (model.isDocked()) {
        ring = std::nullopt;  // a docked notch shows no cards
    } else if (expanded && geometry.notchRect().contains(p)) {
        ring = geometry.ringIndex(alongCoordinate(model.edge(), p));
    } else if (overCard) {
        ring = hovered;  // the card keeps its ring while the pointer is on it
    }

    const bool settings = expanded && geometry.badgeContains(model.orbHitPoints(), p);
    if (settings != model.isHoveringSettings())
        model.setIsHoveringSettings(settings);
    const bool onShelf = expanded && geometry.badgeContains(model.shelfHitPoints(), p);
    if (onShelf != model.isHoveringShelf()) {
        model.setIsHoveringShelf(onShelf);
        if (m_host.shelfOpen)
            m_host.shelfOpen(model.isShelfOpen());
    }
    bool notes = false;
    if (expanded && m_host.opensNotes && m_host.opensNotes() && hovered) {
        const std::optional<QPointF> local = geometry.cardPoint(*hovered, p);
        const std::optional<QRectF> row = model.cardMetrics(*hovered).notesRow;
        notes = local && row && row->contains(*local);
    }

    if (expanded && ring)
        setPointing(true);
    else
        setPointing(settings || notes);

    if (!ring) {
        if (model.hoveredIndex() && !m_clearHoverWork) {
            m_clearHoverWork = m_host.timers.singleShot(hoverGrace, [this] {
                m_clearHoverWork.reset();
                m_host.model.setHoveredIndex(std::nullopt);
            });
        }
    } else {
        m_clearHoverWork.reset();
        if (model.hoveredIndex() != ring)
            model.setHoveredIndex(ring);
    }
    updateHitRegions();
}

void NotchPointer::setInside(bool inside)
{
    NotchViewModel& model = m_host.model;
    if (inside) {
        m_foldWork.reset();
        if (!model.isExpanded())
            model.setIsExpanded(true);
        return;
    }
    if (model.isExpanded() && !model.keepsOpen() && !model.moment() && !m_foldWork)
        m_foldWork = m_host.timers.singleShot(foldGrace, [this] { fold(); });
}

void NotchPointer::cancelFold()
{
    m_foldWork.reset();
}

void NotchPointer::cancelHoverClear()
{
    m_clearHoverWork.reset();
}

void NotchPointer::fold()
{
    NotchViewModel& model = m_host.model;
    m_foldWork.reset();
    if (model.keepsOpen() || model.moment())
        return;
    model.setIsExpanded(false);
    if (model.hoveredIndex())
        model.setHoveredIndex(std::nullopt);
    setPointing(false);
    updateHitRegions();
}
