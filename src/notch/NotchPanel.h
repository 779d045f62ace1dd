#pragma once

// The notch overlay's window: frameless, above other windows on every
// desktop, never takes the keyboard focus nor activates the application.
// Pointer input reaches it only inside the notch's hit regions; a left click
// there goes to the controller's click handler, a right click opens the
// context menu the controller builds.

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class NotchContainerView;
class WindowShape;
namespace platform {
class OverlayWindows;
}

class NotchPanel : public QWidget {
    Q_OBJECT
public:
    NotchPanel(const QRect& frame, platform::OverlayWindows& overlay);
    ~NotchPanel() override;

    // Asked for the menu on a right mouse down over the notch.
    std::function<QMenu*()> contextMenuProvider;
    // Asked on a left mouse down over the notch; true means handled.
    std::function<bool()> onClick;
    // Told every pointer movement over the panel and the pointer leaving it.
    std::function<void()> onPointerMoved;

    void setContentView(NotchContainerView* view);
    NotchContainerView* contentView() const { return m_content; }

    // Only these rectangles (panel coordinates) take the pointer.
    void setInputRects(const QList<QRectF>& rects);
    // Shows the panel in front of other windows without activating it.
    void orderFront();
    void orderOut();
    // The menu shown for the last right click (tests); none before.
    QMenu* shownMenu() const { return m_shownMenu; }

    // Handles a mouse down at a panel point as the window does (tests drive
    // it without a display).
    bool mouseDown(Qt::MouseButton button, QPointF point, QPoint globalPoint);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    platform::OverlayWindows& m_overlay;
    NotchContainerView* m_content = nullptr;
    QPointer<QMenu> m_shownMenu;
    WindowShape* m_shape = nullptr;
};
