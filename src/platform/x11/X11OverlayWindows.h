#pragma once

// OverlayWindows on X11 with an EWMH window manager, or with none at all.

#include "platform/OverlayWindows.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QSocketNotifier;
using Display = struct _XDisplay;

namespace platform {

// The overlay facilities for the display the application runs on: the X11
// implementation when Qt runs on X11, else one that does what Qt alone can.
std::unique_ptr<OverlayWindows> makeOverlayWindows();

class X11OverlayWindows : public QObject, public OverlayWindows {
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
    void keepAbove(QWindow* window);
    // Adds (or removes) window states: in the property of an unmapped window, by
    // asking the window manager for a mapped one.
    void changeStates(QWindow* window, const QList<unsigned long>& states, bool add);
    void readEvents();
    double scale(const QWindow* window) const;

    Display* m_display;
    QSocketNotifier* m_events = nullptr;
    QList<QPointer<QWindow>> m_kept;
    bool m_watchingRoot = false;
};

} // namespace platform
