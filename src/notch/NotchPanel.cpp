#include "notch/NotchPanel.h"

#include "notch/NotchHostingViews.h"
#include "notch/NotchRootView.h"
#include "platform/OverlayWindows.h"
#include "ui/WindowShape.h"

#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

NotchPanel::NotchPanel(const QRect& frame, platform::OverlayWindows& overlay)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      m_overlay(overlay)
{
    setObjectName(QStringLiteral("NotchPanel"));
    setWindowTitle(QStringLiteral("Tallyvane"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setGeometry(frame);
    // Where no compositor draws translucent windows, the window takes the
    // shape of what the notch paints.
    m_shape = new WindowShape(*this, overlay);
}

NotchPanel::~NotchPanel() = default;

void NotchPanel::setContentView(NotchContainerView* view)
{
    m_content = view;
    view->setParent(this);
    view->setGeometry(rect());
}

void NotchPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

void NotchPanel::setInputRects(const QList<QRectF>& rects)
{
    if (!windowHandle())
        return;
    QList<QRect> whole;
    whole.reserve(rects.size());
    for (const QRectF& r : rects)
        whole.append(r.toAlignedRect());
    // Given every time, not only when it changed: the window's shape is also set apart from
    // this (it follows the painting), and a region kept from before no longer holds then.
    m_overlay.setInputRegion(windowHandle(), whole);
}

void NotchPanel::orderFront()
{
    winId();
    m_overlay.prepare(windowHandle());
    if (!isVisible())
        show();
    m_overlay.prepare(windowHandle());
    m_overlay.raise(windowHandle());
    m_shape->update();
}

void NotchPanel::orderOut()
{
    hide();
}

bool NotchPanel::mouseDown(Qt::MouseButton button, QPointF point, QPoint globalPoint)
{
    QWidget* hit = m_content ? m_content->hitTest(point) : nullptr;
    if (!hit)
        return false;
    if (button == Qt::RightButton) {
        QMenu* menu = contextMenuProvider ? contextMenuProvider() : nullptr;
        if (!menu)
            return false;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        m_shownMenu = menu;
        menu->popup(globalPoint);
        return true;
    }
    if (button == Qt::LeftButton)
        return onClick && onClick();
    return false;
}

void NotchPanel::mousePressEvent(QMouseEvent* event)
{
    if (mouseDown(event->button(), event->position(), event->globalPosition().toPoint()))
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void NotchPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (onPointerMoved)
        onPointerMoved();
    QWidget::mouseMoveEvent(event);
}

void NotchPanel::enterEvent(QEnterEvent* event)
{
    // A pointer warped onto the window (keyboard pointer tools, scripts) makes no raw motion
    // and may bring no move: its arrival is told all the same.
    if (onPointerMoved)
        onPointerMoved();
    QWidget::enterEvent(event);
}

void NotchPanel::leaveEvent(QEvent* event)
{
    if (onPointerMoved)
        onPointerMoved();
    QWidget::leaveEvent(event);
}

#include "moc_NotchPanel.cpp"
