#pragma once

// The drop-accepting container of the shelf panel and of the workspace panel: it hosts the
// panel's root widget, accepts the drags DroppedPayload can read, tells its owner when an
// acceptable drag is over it, and hands each drop to the owner's asynchronous handler.
// Every drop is staged in a fresh folder of its own, removed once the handler returned.

#include "shelfstore/DroppedPayload.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class DroppableHostingView : public QWidget {
    Q_OBJECT

public:
    using TargetedHandler = std::function<void(bool)>;
    using DropHandler = std::function<QCoro::Task<>(DroppedPayload)>;
    // Where a drop's files may be written; a fresh, not yet created folder per call.
    using StagingFactory = std::function<std::optional<QString>()>;

    // rootView becomes the only child, filling the view. staging defaults to
    // DroppedPayload::newStagingFolder.
    explicit DroppableHostingView(QWidget* rootView, QWidget* parent = nullptr, StagingFactory staging = {});
    ~DroppableHostingView() override;

    QWidget* rootView() const { return m_rootView; }

    // true when an acceptable drag enters; false when it leaves, is cancelled or dropped.
    TargetedHandler onTargeted;
    // Called on the GUI thread with every non-empty payload, after the drop event returned.
    DropHandler onDrop;

    // Drops whose payload is being read or handled (the quit check counts them).
    int pendingDropCount() const { return m_pending; }

    // The drop as the view receives it, for callers and tests that hold MIME data.
    void acceptDrop(const QMimeData& mime);

Q_SIGNALS:
    void pendingDropCountChanged(int count);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QCoro::Task<> deliver(DroppedPayload::Reading reading, QString staging);
    void setPending(int count);

    QWidget* m_rootView = nullptr;
    StagingFactory m_staging;
    int m_pending = 0;
    // Whether the drag in progress can be read, asked once when it enters.
    bool m_readable = false;
};
