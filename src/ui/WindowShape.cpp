#include "ui/WindowShape.h"

#include "platform/OverlayWindows.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWindow>

QRegion paintedRegion(QWidget& widget)
{
    if (widget.size().isEmpty())
        return {};
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // Only what the widgets paint: a translucent window has no background of its own.
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // A pixel counts as painted from the first bit of opacity on.
    QList<QRect> spans;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < width) {
            while (x < width && qAlpha(line[x]) == 0)
                ++x;
            const int start = x;
            while (x < width && qAlpha(line[x]) != 0)
                ++x;
            if (x > start)
                spans.append(QRect(start, y, x - start, 1));
        }
    }
    // The spans are sorted by row, then column, and never overlap.
    QRegion region;
    region.setRects(spans.constData(), int(spans.size()));
    return region;
}

WindowShape::WindowShape(QWidget& window, platform::OverlayWindows& overlay) : WindowShape(window)
{
    m_overlay = &overlay;
    connect(&overlay, &platform::OverlayWindows::compositingChanged, this, &WindowShape::compositingChanged);
}

WindowShape::WindowShape(QWidget& window) : QObject(&window), m_window(&window)
{
    // Painting can change many times a second; the shape follows a few times a second at most.
    m_follow.setSingleShot(true);
    m_follow.setInterval(40);
    connect(&m_follow, &QTimer::timeout, this, &WindowShape::update);
    window.installEventFilter(this);
}

bool WindowShape::shapes() const
{
    return m_window && m_window->windowHandle() && (!m_overlay || !m_overlay->isCompositing());
}

void WindowShape::update()
{
    if (!shapes())
        return;
    setRegion(paintedRegion(*m_window));
}

void WindowShape::compositingChanged(bool on)
{
    if (!m_window || !m_window->windowHandle())
        return;
    if (on) {
        // The compositor draws the clear pixels clear: the whole window shows what it paints.
        // A shape kept from before would hide all of it that was not painted then.
        m_follow.stop();
        m_region = QRegion();
        m_overlay->setVisibleRegion(m_window->windowHandle(), std::nullopt);
    } else {
        update();
    }
    // Painted again for the new desktop.
    m_window->update();
}

void WindowShape::setRegion(const QRegion& region)
{
    if (!shapes())
        return;
    m_region = region;
    if (m_overlay) {
        m_overlay->setVisibleRegion(m_window->windowHandle(), region);
        return;
    }
    // The native window's mask, not the widget's: a widget mask would also
    // clip the painting the next shape is read from.
    // An empty mask would show the whole window; a window that paints nothing shows nothing.
    m_window->windowHandle()->setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
}

bool WindowShape::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            // Shaped before the window is mapped, so it never shows whole.
            update();
            break;
        case QEvent::UpdateRequest:
        case QEvent::Resize:
            if (!m_follow.isActive() && shapes())
                m_follow.start();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
