#include "ui/ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The area the frame must keep inside: the screen's free area, or the whole screen when the
// desktop reports no free area on it. Just after the screen changed, the free area the window
// manager reports may still be the old one: never more than the screen itself.
QRect freeArea(QScreen* screen)
{
    const QRect available = screen->availableGeometry().intersected(screen->geometry());
    return available.isEmpty() ? screen->geometry() : available;
}

constexpr char kWatchName[] = "ScreenPlacementFramedWatch";

// Keeps watch over a window from its showing until the window manager has framed it, then keeps
// the frame inside the screen again: before the window is mapped Qt knows only the window's own
// size, not the title bar and borders put round it, so the frame placed before showing can
// overhang the screen's edge by their size. It places the window once, when the frame is first
// known, so never undoes a move a person makes later; the watch ends then or when the window is
// hidden.
class FramedWatch final : public QObject {
public:
    FramedWatch(QWidget& window, QWindow& handle) : QObject(&window), m_window(&window), m_handle(&handle)
    {
        setObjectName(QLatin1String(kWatchName));
        window.installEventFilter(this);
        handle.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Hide && watched == m_window) {
            end();
        } else if ((type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize) && m_window && m_handle
                   && m_window->isVisible() && m_handle->isExposed()) {
            // Framed: the margins known, and the frame Qt reports is the window grown by them
            // (just after mapping it can still be a passing size or place).
            const QMargins margins = m_handle->frameMargins();
            if (!margins.isNull() && m_window->frameGeometry().size() == m_window->geometry().marginsAdded(margins).size()) {
                ScreenPlacement::keepOnScreen(*m_window);
                end();
            }
        }
        return false;
    }

private:
    void end()
    {
        if (m_window)
            m_window->removeEventFilter(this);
        if (m_handle)
            m_handle->removeEventFilter(this);
        // Out of the window's children at once: a showing that follows starts a watch of its own.
        setParent(nullptr);
        deleteLater();
    }

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
};

} // namespace

namespace ScreenPlacement {

QScreen* screenFor(const QRect& frame)
{
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->geometry().intersected(frame);
        const qint64 area = qint64(shared.width()) * shared.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best : QGuiApplication::primaryScreen();
}

void centre(QWidget& window, QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(freeArea(screen).center());
    window.move(frame.topLeft());
    keepOnScreen(window);
}

void keepOnScreenOnceFramed(QWidget& window)
{
    keepOnScreen(window);
    window.winId();
    QWindow* handle = window.windowHandle();
    if (!handle || window.findChild<QObject*>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly))
        return;
    new FramedWatch(window, *handle);
}

void keepOnScreen(QWidget& window)
{
    const QRect frame = window.frameGeometry();
    QScreen* screen = screenFor(frame);
    if (!screen)
        return;
    const QRect area = freeArea(screen);
    if (area.contains(frame))
        return;
    // The title bar and borders around the window's own area.
    const QRect inner = window.geometry();
    const int extraWidth = frame.width() - inner.width();
    const int extraHeight = frame.height() - inner.height();
    // Too big for the free area: as small as it may be, down to what fits.
    const QSize fits(std::max(window.minimumWidth(), std::min(inner.width(), area.width() - extraWidth)),
                     std::max(window.minimumHeight(), std::min(inner.height(), area.height() - extraHeight)));
    if (fits != inner.size())
        window.resize(fits);
    const QSize outer(fits.width() + extraWidth, fits.height() + extraHeight);
    // Inside on every side it can be; a frame larger than the area keeps its top left corner
    // (the title bar) on screen.
    const int x = std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int y = std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    window.move(x, y);
}

} // namespace ScreenPlacement
