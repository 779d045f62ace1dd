#pragma once

// The notch panel's content: the container (drag destination, answers hit
// tests only inside the notch's hit regions) and inside it the hosting view
// that shows the root view. Points and rectangles are in panel coordinates
// (origin top left, y down), which are also the widgets' own.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>

class NotchRootView;
class NotchViewModel;
class QMenu;
class QMimeData;
namespace platform {
class Clock;
class DesktopSettings;
class TimerSource;
} // namespace platform

// Shows the root view; answers hit tests and menu requests only inside its
// interactive rectangles.
class NotchHostingView : public QWidget {
    Q_OBJECT
public:
    NotchHostingView(NotchViewModel* model, const platform::Clock& clock, platform::TimerSource& timers,
                     platform::DesktopSettings& desktop, QWidget* parent = nullptr);

    NotchRootView* rootView() const { return m_root; }
    const QList<QRectF>& interactiveRects() const { return m_interactiveRects; }
    void setInteractiveRects(const QList<QRectF>& rects) { m_interactiveRects = rects; }

    // This view inside an interactive rectangle, else none.
    QWidget* hitTest(QPointF point);
    // The menu assigned to this view inside an interactive rectangle, else none.
    QMenu* menuAt(QPointF point) const;
    void setMenu(QMenu* menu) { m_menu = menu; }

    // Where the root view paints at this moment (pixels with any opacity),
    // for desktops that cannot draw translucent windows.
    QRegion paintedRegion() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    NotchRootView* m_root;
    QList<QRectF> m_interactiveRects;
    QMenu* m_menu = nullptr;
};

// The panel's content view and the notch's drag destination.
class NotchContainerView : public QWidget {
    Q_OBJECT
public:
    enum class DragPhase { Entered, Moved, Exited, Ended };

    explicit NotchContainerView(const QRect& frame, QWidget* parent = nullptr);

    const QList<QRectF>& dragRects() const { return m_dragRects; }
    void setDragRects(const QList<QRectF>& rects) { m_dragRects = rects; }

    // The hosting view (it fills the container) is asked first.
    void setHostingView(NotchHostingView* view);
    NotchHostingView* hostingView() const { return m_hosting; }

    // The front-most view answering at the point: the hosting view inside its
    // interactive rectangles, else the container inside its drag rectangles,
    // else none.
    QWidget* hitTest(QPointF point);

    // Told every drag phase with the pointer; answers whether the drop would be taken.
    std::function<bool(DragPhase, QPointF)> onDrag;
    std::function<bool(QPointF, const QMimeData*)> onDrop;
    // Which dragged contents the notch can take; nothing is taken without it. Asked once a
    // drag, when it enters: reading another application's data is a round trip to it, and a
    // position left waiting for the answer is one the drag source never hears back about.
    std::function<bool(const QMimeData*)> canRead;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool answerDrag(DragPhase phase, QPointF point, const QMimeData* data);

    QList<QRectF> m_dragRects;
    NotchHostingView* m_hosting = nullptr;
    // What canRead answered for the drag in progress; none between drags.
    std::optional<bool> m_readable;
};
