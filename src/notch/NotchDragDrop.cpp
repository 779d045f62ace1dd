#include "notch/NotchDragDrop.h"

#include "notch/NotchViewModel.h"
#include "platform/Timers.h"
#include "ui/NotchAnimation.h"

NotchDragDrop::NotchDragDrop(Host host) : m_host(std::move(host)) {}

NotchDragDrop::~NotchDragDrop() = default;

std::optional<QString> NotchDragDrop::destinationFor(int index) const
{
    const QList<ProviderSnapshot>& snapshots = m_host.model.snapshots();
    if (index < 0 || index >= snapshots.size())
        return std::nullopt;
    return m_host.destination(snapshots.at(index).id);
}

void NotchDragDrop::clearTarget()
{
    m_fanOutWork.reset();
    m_host.model.setDropRows({});
    m_host.model.setDropRowIndex(std::nullopt);
    m_host.model.setDropTargetIndex(std::nullopt);
    m_host.model.setDropDestination(std::nullopt);
    m_targetID.clear();
}

void NotchDragDrop::targetMayHaveMoved()
{
    // The readings changed during a drag: a target whose index now names another provider
    // (or none) is dropped rather than pairing one provider with another's sessions.
    const std::optional<int> target = m_host.model.dropTargetIndex();
    if (!m_host.model.isDragging() || !target)
        return;
    const QList<ProviderSnapshot>& snapshots = m_host.model.snapshots();
    if (*target < snapshots.size() && snapshots.at(*target).id == m_targetID)
        return;
    clearTarget();
    m_host.updateHitRegions();
}

bool NotchDragDrop::onTheWayToCard() const
{
    const NotchViewModel& model = m_host.model;
    const std::optional<int> target = model.dropTargetIndex();
    if (!model.isDragging() || !target || model.dropRows().isEmpty())
        return false;
    const NotchPanelGeometry geometry = m_host.geometry();
    const QPointF p = m_host.pointer();
    const std::optional<QRectF> card = geometry.cardHitRect(*target);
    return (card && card->contains(p)) || geometry.notchRect().contains(p);
}

void NotchDragDrop::awaitReturn()
{
    // The timer goes with this object, and its call with it.
    m_returnWork = m_host.timers.singleShot(returnCheck, [this] {
        m_returnWork.reset();
        if (onTheWayToCard())
            awaitReturn();
        else
            reset();
    });
}

bool NotchDragDrop::handleDrag(Phase phase, QPointF point)
{
    if (phase == Phase::Exited && onTheWayToCard()) {
        awaitReturn();
        return false;
    }
    if (phase == Phase::Exited || phase == Phase::Ended) {
        reset();
        return false;
    }
    m_returnWork.reset();
    if (!m_host.model.isDragging()) {
        m_host.model.setIsDragging(true);
        m_host.opened();
        m_host.model.setIsExpanded(true);
    }
    targetMayHaveMoved();
    const NotchPanelGeometry geometry = m_host.geometry();
    const bool overShelf = geometry.badgeContains(m_host.model.shelfHitPoints(), point);
    if (overShelf != m_host.model.isDragOverShelf()) {
        m_host.model.setIsDragOverShelf(overShelf);
        m_host.shelfOpen(m_host.model.isShelfOpen());
    }
    if (overShelf) {
        if (m_host.model.dropTargetIndex())
            clearTarget();
        return true;
    }

    std::optional<int> target;
    std::optional<int> row;
    const int count = int(m_host.model.snapshots().size());
    const std::optional<int> current = m_host.model.dropTargetIndex();
    if (geometry.notchRect().contains(point)) {
        target = geometry.ringIndex(alongCoordinate(m_host.model.edge(), point));
        if (target && *target >= count)
            target.reset();
    }
    if (!target && current && !m_host.model.dropRows().isEmpty()) {
        if (const std::optional<QRectF> card = geometry.cardHitRect(*current); card && card->contains(point)) {
            target = current;
            row = geometry.cardRowIndex(*current, point);
        }
    }

    if (target != current) {
        m_fanOutWork.reset();
        m_host.model.setDropRows({});
        m_host.model.setDropRowIndex(std::nullopt);
        m_host.model.setDropTargetIndex(target);
        if (!target) {
            m_host.model.setDropDestination(std::nullopt);
            m_targetID.clear();
        } else {
            const int i = *target;
            m_targetID = m_host.model.snapshots().at(i).id;
            m_host.model.setDropDestination(destinationFor(i));
            if (m_host.model.hoveredIndex() != i)
                m_host.model.setHoveredIndex(i);
            // The timer goes with this object, and its call with it.
            m_fanOutWork = m_host.timers.singleShot(fanOutDelay, [this, i] { fanOut(i); });
        }
    }
    if (row != m_host.model.dropRowIndex()) {
        m_host.model.setDropRowIndex(row);
        const qsizetype rows = m_host.model.dropRows().size();
        if ((!row || *row >= rows) && target)
            m_host.model.setDropDestination(destinationFor(*target));
        if (row && *row < rows)
            m_host.model.setDropDestination(m_host.model.dropRows().at(*row).name);
    }
    m_host.updateHitRegions();
    return target.has_value();
}

void NotchDragDrop::fanOut(int index)
{
    m_fanOutWork.reset();
    const QList<ProviderSnapshot>& snapshots = m_host.model.snapshots();
    if (!m_host.model.isDragging() || m_host.model.dropTargetIndex() != index || index < 0 || index >= snapshots.size() ||
        snapshots.at(index).id != m_targetID)
        return;
    m_host.model.setDropRows(m_host.model.makeDropRows(snapshots.at(index).id));
    m_host.updateHitRegions();
}

bool NotchDragDrop::handleDrop(const QMimeData* data, QPointF point)
{
    targetMayHaveMoved();
    const NotchPanelGeometry geometry = m_host.geometry();
    const QList<ProviderSnapshot> snapshots = m_host.model.snapshots();
    bool taken = false;
    const std::optional<int> target = m_host.model.dropTargetIndex();
    const QList<NotchViewModel::DropRow> rows = m_host.model.dropRows();
    int row = -1;
    if (target && !rows.isEmpty())
        row = geometry.cardRowIndex(*target, point).value_or(-1);
    if (geometry.badgeContains(m_host.model.shelfHitPoints(), point)) {
        taken = m_host.dropOnShelf(data);
    } else if (target && row >= 0 && row < rows.size()) {
        taken = m_host.dropOnThread(snapshots.at(*target), rows.at(row).session, data);
    } else if (geometry.notchRect().contains(point)) {
        const std::optional<int> ring = geometry.ringIndex(alongCoordinate(m_host.model.edge(), point));
        if (ring && *ring < snapshots.size())
            taken = m_host.dropOnRing(snapshots.at(*ring), data);
    }
    reset();
    return taken;
}

void NotchDragDrop::reset()
{
    m_fanOutWork.reset();
    m_returnWork.reset();
    if (!m_host.model.isDragging())
        return;
    m_host.model.setIsDragging(false);
    if (m_host.model.isDragOverShelf()) {
        m_host.model.setIsDragOverShelf(false);
        m_host.shelfOpen(m_host.model.isShelfOpen());
    }
    m_host.model.setDropTargetIndex(std::nullopt);
    m_host.model.setDropDestination(std::nullopt);
    m_host.model.setDropRows({});
    m_host.model.setDropRowIndex(std::nullopt);
    m_targetID.clear();
    m_host.updateHitRegions();
    m_host.ended();
}
