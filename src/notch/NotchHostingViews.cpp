#include "notch/NotchHostingViews.h"

#include "ui/WindowShape.h"

#include "notch/NotchRootView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace {

bool inside(const QList<QRectF>& rects, QPointF point)
{
    return std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) { return r.contains(point); });
}

} // namespace

NotchHostingView::NotchHostingView(NotchViewModel* model, const platform::Clock& clock, platform::TimerSource& timers,
                                   platform::DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent), m_root(new NotchRootView(model, clock, timers, desktop, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // The panel resolves pointer events from the notch's geometry.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_root->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NotchHostingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_root->setGeometry(rect());
}

QWidget* NotchHostingView::hitTest(QPointF point)
{
    return inside(m_interactiveRects, point) ? this : nullptr;
}

QMenu* NotchHostingView::menuAt(QPointF point) const
{
    return inside(m_interactiveRects, point) ? m_menu : nullptr;
}

QRegion NotchHostingView::paintedRegion() const
{
    return ::paintedRegion(*m_root);
}

NotchContainerView::NotchContainerView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Not transparent to the mouse: Qt delivers drags only to a widget under the pointer
    // that takes mouse events. The panel's input region keeps the pointer out elsewhere;
    // presses, moves and menus pass on to the panel, which resolves them.
    setAcceptDrops(true);
}

void NotchContainerView::setHostingView(NotchHostingView* view)
{
    m_hosting = view;
    if (m_hosting) {
        m_hosting->setParent(this);
        m_hosting->setGeometry(rect());
    }
}

void NotchContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_hosting)
        m_hosting->setGeometry(rect());
}

QWidget* NotchContainerView::hitTest(QPointF point)
{
    if (!rect().contains(point.toPoint()))
        return nullptr;
    if (m_hosting) {
        if (QWidget* hit = m_hosting->hitTest(point))
            return hit;
    }
    return inside(m_dragRects, point) ? this : nullptr;
}

bool NotchContainerView::answerDrag(DragPhase phase, QPointF point, const QMimeData* mime)
{
    if (phase == DragPhase::Entered || !m_readable)
        m_readable = canRead && mime && canRead(mime);
    if (!*m_readable || !onDrag)
        return false;
    return onDrag(phase, point);
}

void NotchContainerView::dragEnterEvent(QDragEnterEvent* event)
{
    if (answerDrag(DragPhase::Entered, event->position(), event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void NotchContainerView::dragMoveEvent(QDragMoveEvent* event)
{
    if (answerDrag(DragPhase::Moved, event->position(), event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void NotchContainerView::dragLeaveEvent(QDragLeaveEvent*)
{
    m_readable.reset();
    // Qt gives no position on leaving.
    if (onDrag)
        onDrag(DragPhase::Exited, QPointF(0, 0));
}

void NotchContainerView::dropEvent(QDropEvent* event)
{
    // The drop is answered first: ending the drag clears the target it is aimed at.
    const QPointF point = event->position();
    m_readable.reset();
    if (onDrop && onDrop(point, event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
    if (onDrag)
        onDrag(DragPhase::Ended, point);
}

#include "moc_NotchHostingViews.cpp"
