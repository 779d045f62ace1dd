#pragma once

// OverlayWindows on X11 with an EWMH window manager, or with none at all.

#include "platform/OverlayWindows.h"

#include <QPointer>

#include <memory>

class QSocketNotifier;
using Display = struct _XDisplay;

namespace platform {

// The overlay facilities for the display the application runs on: the X11
// implementation when Qt runs on X11, else one that does what Qt alone can.
std::unique_ptr<OverlayWindows> makeOverlayWindows();

class X11OverlayWindows : public OverlayWindows {
    Q_OBJECT
public:
    // Opens a connection of its own to the display Qt uses; none when that fails.
    static std::unique_ptr<X11OverlayWindows> open();
    ~X11OverlayWindows() override;

    void prepare(QWindow* window) override;
    void setInputRegion(QWindow* window, const QList<QRect>& rects) override;
    void setVisibleRegion(QWindow* window, const std::optional<QRegion>& region) override;
    void raise(QWindow* window) override;
    void setTaskbarEntry(QWindow* window, bool listed) override;
    bool isCompositing() const override;
    std::optional<QRect> activeWindowFrame() const override;

    // An EWMH window manager runs (_NET_SUPPORTING_WM_CHECK names a live window).
    bool hasWindowManager() const;

private:
    explicit X11OverlayWindows(Display* display);
    unsigned long atom(const char* name) const;
    // Reads the events of this connection as they come.
    void watchEvents();
    // Asks the server who holds the compositing manager's selection.
    bool readCompositing() const;
    void keepAbove(QWindow* window);
    // Adds (or removes) window states: in the property of an unmapped window, by
    // asking the window manager for a mapped one.
    void changeStates(QWindow* window, const QList<unsigned long>& states, bool add);
    void readEvents();
    void readQueuedLater();
    double scale(const QWindow* window) const;

    Display* m_display;
    QSocketNotifier* m_events = nullptr;
    QList<QPointer<QWindow>> m_kept;
    bool m_watchingRoot = false;
    bool m_readPosted = false;
    // The compositing manager's selection is watched (XFixes): its owner is known without
    // asking, and a compositor that starts or stops later is told.
    int m_fixesEvents = -1;
    bool m_compositing = false;
};

} // namespace platform
