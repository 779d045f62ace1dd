#include "platform/PointerMotion.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

// After Xlib, like every header that includes it: its macros clash with Qt's names.
#include "platform/x11/X11Input.h"
#include "platform/x11/X11Facilities.h"

namespace platform {
namespace {

// A private connection that selects raw motion on the root window only while a watch is
// armed: the first event ends the selection and calls the watch, and the events of a
// movement that follow are read and dropped without another call.
class X11PointerMotion final : public PointerMotion {
public:
    X11PointerMotion(Display* display, int opcode) : m_display(display), m_opcode(opcode)
    {
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
    }
    ~X11PointerMotion() override
    {
        m_notifier.reset();
        XCloseDisplay(m_display);
    }

    bool arm(std::function<void()> moved) override
    {
        m_moved = std::move(moved);
        select(true);
        return true;
    }

    void disarm() override
    {
        if (!m_moved)
            return;
        m_moved = nullptr;
        select(false);
    }

private:
    void select(bool on)
    {
        if (on == m_selected)
            return;
        m_selected = on;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (on)
            XISetMask(bits, XI_RawMotion);
        XIEventMask mask;
        mask.deviceid = XIAllMasterDevices;
        mask.mask_len = sizeof(bits);
        mask.mask = bits;
        XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
        // Armed only once the server has the selection: a movement after arm returns is told.
        if (on)
            XSync(m_display, False);
        else
            XFlush(m_display);
        // Events read meanwhile wait in Xlib's queue, where the socket does not tell of them.
        if (XQLength(m_display) > 0)
            QMetaObject::invokeMethod(m_notifier.get(), [this] { drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        bool moved = false;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            moved = moved || (cookie->type == GenericEvent && cookie->extension == m_opcode && cookie->evtype == XI_RawMotion);
        }
        if (!moved || !m_moved)
            return;
        select(false);
        const std::function<void()> watch = std::exchange(m_moved, nullptr);
        watch();
    }

    Display* m_display;
    int m_opcode;
    bool m_selected = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_moved;
};

} // namespace

std::unique_ptr<PointerMotion> makeX11PointerMotion()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    // Raw events reach every client whatever grabs are active from 2.1 on.
    const std::optional<int> opcode = xinputOpcode(display, 2, 1);
    if (!opcode) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11PointerMotion>(display, *opcode);
}

} // namespace platform
