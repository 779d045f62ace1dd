// Drag and drop on the notch: the ring under a drag becomes the drop target and its card
// a drop card naming where the drop would be filed; on the next turn the provider's live
// sessions fan out as rows under it; the shelf badge takes drops for the shelf.

#include "ui/NotchAnimation.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/Timers.h"

#include <QPointer>

std::optional<QString> NotchWindowController::destinationFor(int index) const
{
    const QList<ProviderSnapshot>& snapshots = m_model->snapshots();
    if (!dropDestinationProvider || index < 0 || index >= snapshots.size())
        return std::nullopt;
    return dropDestinationProvider(snapshots.at(index).id);
}

void NotchWindowController::clearDropTarget()
{
    m_fanOutWork.reset();
    m_model->setDropRows({});
    m_model->setDropRowIndex(std::nullopt);
    m_model->setDropTargetIndex(std::nullopt);
    m_model->setDropDestination(std::nullopt);
    m_dropTargetID.clear();
}

void NotchWindowController::dropTargetMayHaveMoved()
{
    // The readings changed during a drag: a target whose index now names another provider
    // (or none) is dropped rather than pairing one provider with another's sessions.
    const std::optional<int> target = m_model->dropTargetIndex();
    if (!m_model->isDragging() || !target)
        return;
    const QList<ProviderSnapshot>& snapshots = m_model->snapshots();
    if (*target < snapshots.size() && snapshots.at(*target).id == m_dropTargetID)
        return;
    clearDropTarget();
    updateHitRegions();
}

bool NotchWindowController::handleDrag(DragPhase phase, QPointF point)
{
    if (phase == DragPhase::Exited || phase == DragPhase::Ended) {
        resetDrag();
        return false;
    }
    if (!m_model->isDragging()) {
        m_model->setIsDragging(true);
        m_foldWork.reset();
        m_model->setIsExpanded(true);
    }
    dropTargetMayHaveMoved();
    const NotchPanelGeometry geometry = panelGeometry();
    const bool overTray = geometry.badgeContains(m_model->trayHitPoints(), point);
    if (overTray != m_model->isDragOverTray()) {
        m_model->setIsDragOverTray(overTray);
        if (onTrayOpen)
            onTrayOpen(m_model->isTrayOpen());
    }
    if (overTray) {
        if (m_model->dropTargetIndex())
            clearDropTarget();
        return true;
    }

    std::optional<int> target;
    std::optional<int> row;
    const int count = int(m_model->snapshots().size());
    const std::optional<int> current = m_model->dropTargetIndex();
    if (geometry.notchRect().contains(point)) {
        target = geometry.ringIndex(alongCoordinate(m_model->edge(), point));
        if (target && *target >= count)
            target.reset();
    }
    if (!target && current && !m_model->dropRows().isEmpty()) {
        if (const std::optional<QRectF> card = geometry.cardHitRect(*current); card && card->contains(point)) {
            target = current;
            row = geometry.cardRowIndex(*current, point);
        }
    }

    if (target != current) {
        m_fanOutWork.reset();
        m_model->setDropRows({});
        m_model->setDropRowIndex(std::nullopt);
        m_model->setDropTargetIndex(target);
        if (!target) {
            m_model->setDropDestination(std::nullopt);
            m_dropTargetID.clear();
        } else {
            const int i = *target;
            m_dropTargetID = m_model->snapshots().at(i).id;
            m_model->setDropDestination(destinationFor(i));
            if (m_model->hoveredIndex() != i)
                m_model->setHoveredIndex(i);
            QPointer<NotchWindowController> self(this);
            m_fanOutWork = m_services.timers.singleShot(fanOutDelay, [self, i] {
                if (self)
                    self->fanOut(i);
            });
        }
    }
    if (row != m_model->dropRowIndex()) {
        m_model->setDropRowIndex(row);
        const qsizetype rows = m_model->dropRows().size();
        if ((!row || *row >= rows) && target)
            m_model->setDropDestination(destinationFor(*target));
        if (row && *row < rows)
            m_model->setDropDestination(m_model->dropRows().at(*row).name);
    }
    updateHitRegions();
    return target.has_value();
}

void NotchWindowController::fanOut(int index)
{
    m_fanOutWork.reset();
    const QList<ProviderSnapshot>& snapshots = m_model->snapshots();
    if (!m_model->isDragging() || m_model->dropTargetIndex() != index || index < 0 || index >= snapshots.size() ||
        snapshots.at(index).id != m_dropTargetID)
        return;
    m_model->setDropRows(m_model->makeDropRows(snapshots.at(index).id));
    updateHitRegions();
}

bool NotchWindowController::handleDrop(const QMimeData* data, QPointF point)
{
    dropTargetMayHaveMoved();
    const NotchPanelGeometry geometry = panelGeometry();
    const QList<ProviderSnapshot> snapshots = m_model->snapshots();
    bool taken = false;
    const std::optional<int> target = m_model->dropTargetIndex();
    const QList<NotchViewModel::DropRow> rows = m_model->dropRows();
    int row = -1;
    if (target && !rows.isEmpty())
        row = geometry.cardRowIndex(*target, point).value_or(-1);
    if (geometry.badgeContains(m_model->trayHitPoints(), point)) {
        taken = onDropOnTray && onDropOnTray(data);
    } else if (target && row >= 0 && row < rows.size()) {
        taken = onDropOnThread && onDropOnThread(snapshots.at(*target), rows.at(row).session, data);
    } else if (geometry.notchRect().contains(point)) {
        const std::optional<int> ring = geometry.ringIndex(alongCoordinate(m_model->edge(), point));
        if (ring && *ring < snapshots.size())
            taken = onDropOnRing && onDropOnRing(snapshots.at(*ring), data);
    }
    resetDrag();
    return taken;
}

void NotchWindowController::resetDrag()
{
    m_fanOutWork.reset();
    if (!m_model->isDragging())
        return;
    m_model->setIsDragging(false);
    if (m_model->isDragOverTray()) {
        m_model->setIsDragOverTray(false);
        if (onTrayOpen)
            onTrayOpen(m_model->isTrayOpen());
    }
    m_model->setDropTargetIndex(std::nullopt);
    m_model->setDropDestination(std::nullopt);
    m_model->setDropRows({});
    m_model->setDropRowIndex(std::nullopt);
    m_dropTargetID.clear();
    updateHitRegions();
    pointerMoved();
}
