#include "shelfstore/DroppableHostingView.h"

#include "platform/Files.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QVBoxLayout>

DroppableHostingView::DroppableHostingView(QWidget* rootView, QWidget* parent, StagingFactory staging)
    : QWidget(parent), m_rootView(rootView), m_staging(std::move(staging))
{
    if (!m_staging)
        m_staging = [] { return DroppedPayload::newStagingFolder(); };
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_rootView)
        layout->addWidget(m_rootView);
}

DroppableHostingView::~DroppableHostingView() = default;

void DroppableHostingView::dragEnterEvent(QDragEnterEvent* event)
{
    // Asked once a drag: reading another application's data is a round trip to it.
    m_readable = event->mimeData() && DroppedPayload::canRead(*event->mimeData());
    if (!m_readable) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (onTargeted)
        onTargeted(true);
}

void DroppableHostingView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_readable) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DroppableHostingView::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    m_readable = false;
    if (onTargeted)
        onTargeted(false);
}

void DroppableHostingView::dropEvent(QDropEvent* event)
{
    m_readable = false;
    if (onTargeted)
        onTargeted(false);
    if (!event->mimeData()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    acceptDrop(*event->mimeData());
}

void DroppableHostingView::acceptDrop(const QMimeData& mime)
{
    // A drop that cannot be staged still delivers its files and text; only image data,
    // which needs a place on disk, comes to nothing then.
    const QString staging = m_staging().value_or(QString());
    setPending(m_pending + 1);
    deliver(DroppedPayload::take(mime), staging);
}

QCoro::Task<> DroppableHostingView::deliver(DroppedPayload::Reading reading, QString staging)
{
    QPointer<DroppableHostingView> self(this);
    const std::optional<DroppedPayload> payload = co_await DroppedPayload::finish(std::move(reading), staging);
    if (payload && self && self->onDrop) {
        // Keep the handler alive even if the owner replaces it meanwhile.
        const DropHandler handler = self->onDrop;
        co_await handler(*payload);
    }
    if (!staging.isEmpty())
        platform::removeTree(staging);
    if (self)
        self->setPending(self->m_pending - 1);
}

void DroppableHostingView::setPending(int count)
{
    if (m_pending == count)
        return;
    m_pending = count;
    Q_EMIT pendingDropCountChanged(count);
}

#include "moc_DroppableHostingView.cpp"
