#pragma once

// Windows that float over the desktop without being part of it: the notch
// panel and the panels docked at it. The desktop-specific parts (every
// desktop, above the rest, no taskbar entry, which areas take the pointer,
// the window the user works in) sit behind this interface.

#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>
#include <QRegion>

#include <optional>

class QWindow;

namespace platform {

class OverlayWindows : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~OverlayWindows() override = default;

    // Before and after the window is shown: on every desktop, above other
    // windows, left out of taskbars and pagers. The window is created
    // natively when it is not yet.
    virtual void prepare(QWindow* window) = 0;
    // Only these rectangles (window coordinates, logical pixels) take the
    // pointer; everywhere else clicks, scrolls and hovers reach the windows
    // below. Drawing is not clipped.
    virtual void setInputRegion(QWindow* window, const QList<QRect>& rects) = 0;
    // Where the window shows when the desktop cannot draw translucent windows
    // (none: the whole window). Has no effect while a compositor runs.
    virtual void setVisibleRegion(QWindow* window, const std::optional<QRegion>& region) = 0;
    // Brings the window in front of the others without giving it the focus,
    // and keeps it there where no window manager does.
    virtual void raise(QWindow* window) = 0;
    // Whether the window has a taskbar entry (an ordinary application window)
    // or is left out of taskbars; applies before the window is shown and while it shows.
    virtual void setTaskbarEntry(QWindow* window, bool listed) = 0;
    // The window manager draws translucent windows (a compositor runs). A compositor
    // may start or stop at any time: compositingChanged tells of every change.
    virtual bool isCompositing() const = 0;
    // The frame, in screen coordinates, of the window the desktop names as the
    // active one; none when there is none or it cannot be known.
    virtual std::optional<QRect> activeWindowFrame() const = 0;

Q_SIGNALS:
    // A compositor started (on) or stopped (off), on the GUI thread. Windows shaped to what
    // they paint take their whole area back while one runs and their shape again after.
    void compositingChanged(bool on);
};

} // namespace platform
