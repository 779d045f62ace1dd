#include "workspace/WindowDragRegion.h"

#include <QMouseEvent>
#include <QWindow>

WindowDragRegion::WindowDragRegion(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void WindowDragRegion::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (QWindow* handle = window()->windowHandle()) {
            handle->startSystemMove();
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

#include "moc_WindowDragRegion.cpp"
