#include "platform/SwipeGestures.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

// After Xlib, like every header that includes it: its macros clash with Qt's names.
#include "platform/x11/X11Input.h"
#include "platform/x11/X11Facilities.h"

namespace platform {

namespace {

// A refused grab must not reach Xlib's default handler, which ends the process.
int g_swipeErrors = 0;
int countError(Display*, XErrorEvent*)
{
    ++g_swipeErrors;
    return 0;
}

class X11SwipeGestures final : public SwipeGestures {
public:
    X11SwipeGestures(Display* display, int opcode, bool gestures)
        : m_display(display), m_opcode(opcode), m_gestures(gestures)
    {
    }
    ~X11SwipeGestures() override
    {
        stop();
        XCloseDisplay(m_display);
    }

    bool isAvailable() const override { return m_gestures; }

    bool start(Filter filter) override
    {
        if (!m_gestures)
            return false;
        m_filter = std::move(filter);
        if (!m_notifier) {
            m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
        }
        return true;
    }

    void stop() override
    {
        setGrabbing(false);
        m_filter = nullptr;
        m_notifier.reset();
    }

    bool isRunning() const override { return bool(m_filter); }
    bool isGrabbing() const override { return m_grabbing; }

    void setGrabbing(bool on) override
    {
        if (!m_gestures || on == m_grabbing || (on && !m_filter))
            return;
        const Window root = DefaultRootWindow(m_display);
        XIGrabModifiers modifiers{int(XIAnyModifier), 0};
        XSync(m_display, False);
        g_swipeErrors = 0;
        const XErrorHandler previous = XSetErrorHandler(countError);
        int refused = 0;  // modifier combinations the server would not grab
        if (on) {
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_GestureSwipeBegin);
            XISetMask(bits, XI_GestureSwipeUpdate);
            XISetMask(bits, XI_GestureSwipeEnd);
            XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
            refused = XIGrabSwipeGestureBegin(m_display, XIAllMasterDevices, root, XIGrabModeAsync, XIGrabModeAsync,
                                              False, &mask, 1, &modifiers);
        } else {
            XIUngrabSwipeGestureBegin(m_display, XIAllMasterDevices, root, 1, &modifiers);
        }
        XSync(m_display, False);
        XSetErrorHandler(previous);
        // A grab the server refused leaves swipes to the session.
        m_grabbing = on && g_swipeErrors == 0 && refused == 0;
    }

private:
    void drain()
    {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(m_display, cookie))
                continue;
            const auto* swipe = static_cast<const XIGestureSwipeEvent*>(cookie->data);
            SwipeGestureEvent record;
            record.fingers = swipe->detail;
            record.synthetic = swipe->send_event;
            switch (cookie->evtype) {
            case XI_GestureSwipeBegin:
                record.phase = SwipeGestureEvent::Phase::began;
                break;
            case XI_GestureSwipeUpdate:
                record.phase = SwipeGestureEvent::Phase::changed;
                record.progress = -swipe->delta_x;
                m_lastDelta = -swipe->delta_x;
                break;
            case XI_GestureSwipeEnd:
                record.phase = (swipe->flags & XIGestureSwipeEventCancelled) ? SwipeGestureEvent::Phase::cancelled
                                                                              : SwipeGestureEvent::Phase::ended;
                // The end carries no speed of its own: the last update's movement stands in.
                record.progress = m_lastDelta;
                record.velocity = m_lastDelta;
                m_lastDelta = 0;
                break;
            default:
                record.phase = SwipeGestureEvent::Phase::other;
                break;
            }
            XFreeEventData(m_display, cookie);
            if (m_filter)
                m_filter(record);
        }
    }

    Display* m_display;
    int m_opcode;
    bool m_gestures;
    bool m_grabbing = false;
    double m_lastDelta = 0;
    Filter m_filter;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

std::unique_ptr<SwipeGestures> makeX11SwipeGestures()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    // Gesture events exist from XInput 2.4 on.
    const std::optional<int> opcode = xinputOpcode(display, 2, 4);
    return std::make_unique<X11SwipeGestures>(display, opcode.value_or(0), opcode.has_value());
}

} // namespace platform
