#include "ui/ScreenPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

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
