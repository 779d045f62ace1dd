#pragma once

// Translucent windows with rounded corners or a tail, on a desktop where no
// compositor draws translucency: there every pixel the window leaves clear
// shows black. A WindowShape cuts its window to the pixels it paints, and
// follows the painting as it changes (a card growing in, a tail moving), so
// the desktop shows round the shape.

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

namespace platform {
class OverlayWindows;
}

// Where the widget paints, its children included: the pixels with any
// opacity, in the widget's own coordinates.
QRegion paintedRegion(QWidget& widget);

class WindowShape : public QObject {
public:
    // A window the overlay layer manages: shaped through it, and left whole
    // while a compositor runs. A compositor that starts later gives the window
    // its whole area back at once; one that stops cuts it to its painting again.
    WindowShape(QWidget& window, platform::OverlayWindows& overlay);
    // A popup of Qt's own: shaped with the window's mask whether a compositor
    // runs or not; every painted pixel stays inside, so nothing is lost.
    explicit WindowShape(QWidget& window);

    // Cuts the window to what it paints now.
    void update();
    // Cuts the window to this region now (the window's coordinates); the
    // shape then follows the painting again from the next change on.
    void setRegion(const QRegion& region);
    // The last shape given to the window; empty before the first.
    const QRegion& region() const { return m_region; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool shapes() const;
    void compositingChanged(bool on);

    QPointer<QWidget> m_window;
    platform::OverlayWindows* m_overlay = nullptr;
    QRegion m_region;
    QTimer m_follow;
};
