#include "platform/Desktops.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// After the Qt headers: Xlib defines macros that clash with them.
#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11Facilities.h"

#include <algorithm>
#include <vector>

#include <time.h>

namespace platform {
namespace {

// A property of 32-bit items (CARDINAL, WINDOW, ATOM); empty when missing or of
// another format.
std::vector<unsigned long> longProperty(Display* display, Window window, Atom property, Atom type,
                                        long maxItems = 1)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(display, window, property, 0, maxItems, False, type, &actual, &format, &count, &after,
                           &data) != Success)
        return out;
    if (data && format == 32 && actual == type) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return out;
}

// Seconds the machine has spent suspended since boot: the boot-time clock keeps counting
// through a suspend, the monotonic one does not.
double suspendedSeconds()
{
    timespec boot{}, monotonic{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    return double(boot.tv_sec - monotonic.tv_sec) + double(boot.tv_nsec - monotonic.tv_nsec) / 1e9;
}

class X11Desktops final : public Desktops {
public:
    static constexpr int kWakeCheckMs = 5000;
    static constexpr double kWakeThreshold = 2.0;

    explicit X11Desktops(Display* display) : m_display(display), m_root(DefaultRootWindow(display))
    {
        m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
        m_wakeCheck.setInterval(kWakeCheckMs);
        connect(&m_wakeCheck, &QTimer::timeout, this, [this] {
            const double suspended = suspendedSeconds();
            const bool resumed = suspended - m_suspended > kWakeThreshold;
            m_suspended = suspended;
            if (resumed && m_watching)
                Q_EMIT woke();
        });
    }
    ~X11Desktops() override
    {
        delete m_notifier;
        XCloseDisplay(m_display);
    }

    bool isAvailable() const override { return supports({"_NET_CURRENT_DESKTOP", "_NET_NUMBER_OF_DESKTOPS"}); }

    std::optional<State> read() const override
    {
        if (!isAvailable())
            return std::nullopt;
        const auto current = longProperty(m_display, m_root, atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
        const auto count = longProperty(m_display, m_root, atom("_NET_NUMBER_OF_DESKTOPS"), XA_CARDINAL);
        if (current.size() != 1 || count.size() != 1)
            return std::nullopt;
        const auto n = long(count.front());
        const auto index = long(current.front());
        if (n < 1 || n > 4096 || index < 0 || index >= n)
            return std::nullopt;
        return State{int(index), int(n), screenID()};
    }

    bool switchTo(int index) override
    {
        if (index < 0)
            return false;
        const bool sent = sendToRoot(m_root, atom("_NET_CURRENT_DESKTOP"), {long(index), long(CurrentTime)});
        XFlush(m_display);
        return sent;
    }

    void setWatching(bool on) override
    {
        m_watching = on;
        m_suspended = suspendedSeconds();
        if (on)
            m_wakeCheck.start();
        else
            m_wakeCheck.stop();
        XSelectInput(m_display, m_root, on ? PropertyChangeMask : NoEventMask);
        XFlush(m_display);
        drainSoon();
    }

    bool windowsAvailable() const
    {
        return supports({"_NET_CLIENT_LIST_STACKING", "_NET_WM_DESKTOP"}) ||
               supports({"_NET_CLIENT_LIST", "_NET_WM_DESKTOP"});
    }

    QList<WindowInfo> windows() const
    {
        QList<WindowInfo> out;
        if (!windowsAvailable())
            return out;
        X11ErrorTrap trap(m_display);
        std::vector<unsigned long> ids =
            longProperty(m_display, m_root, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, 65536);
        if (ids.empty())
            ids = longProperty(m_display, m_root, atom("_NET_CLIENT_LIST"), XA_WINDOW, 65536);
        const Atom pidAtom = atom("_NET_WM_PID");
        const Atom desktopAtom = atom("_NET_WM_DESKTOP");
        const Atom typeAtom = atom("_NET_WM_WINDOW_TYPE");
        const Atom stateAtom = atom("_NET_WM_STATE");
        const Atom sticky = atom("_NET_WM_STATE_STICKY");
        const Atom normalTypes[] = {atom("_NET_WM_WINDOW_TYPE_NORMAL"), atom("_NET_WM_WINDOW_TYPE_DIALOG")};
        for (const unsigned long id : ids) {
            WindowInfo info;
            info.number = std::uint32_t(id);
            if (const auto pid = longProperty(m_display, id, pidAtom, XA_CARDINAL); pid.size() == 1)
                info.ownerPID = std::int32_t(pid.front());
            if (const auto desktop = longProperty(m_display, id, desktopAtom, XA_CARDINAL); desktop.size() == 1)
                info.desktop = desktop.front() == 0xFFFFFFFFul ? WindowInfo::kAllDesktops
                                                                : int(std::min(desktop.front(), 0x7FFFFFFFul));
            const auto states = longProperty(m_display, id, stateAtom, XA_ATOM, 64);
            if (std::find(states.begin(), states.end(), sticky) != states.end())
                info.desktop = WindowInfo::kAllDesktops;
            // EWMH: a window without a type is a normal one; the first type listed rules.
            const auto types = longProperty(m_display, id, typeAtom, XA_ATOM, 16);
            if (!types.empty())
                info.normal = std::find(std::begin(normalTypes), std::end(normalTypes), Atom(types.front())) !=
                              std::end(normalTypes);
            XClassHint hint{};
            if (XGetClassHint(m_display, id, &hint)) {
                if (hint.res_class)
                    info.appID = QString::fromUtf8(hint.res_class);
                if (hint.res_name)
                    XFree(hint.res_name);
                if (hint.res_class)
                    XFree(hint.res_class);
            }
            out.append(info);
        }
        // Windows that vanished while being read may carry partial data; a later
        // read sees the list without them.
        return out;
    }

    bool activate(std::uint32_t window)
    {
        // Source 2: the request comes from the user's explicit choice, which window
        // managers honour without focus-stealing prevention.
        const bool sent = sendToRoot(window, atom("_NET_ACTIVE_WINDOW"), {2, long(CurrentTime), 0});
        XFlush(m_display);
        return sent;
    }

private:
    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    QString screenID() const
    {
        return QStringLiteral("%1.%2").arg(QString::fromLocal8Bit(DisplayString(m_display))).arg(DefaultScreen(m_display));
    }

    // The window manager's check window is alive and every hint is in _NET_SUPPORTED.
    bool supports(std::initializer_list<const char*> hints) const
    {
        X11ErrorTrap trap(m_display);
        const auto check = longProperty(m_display, m_root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
        if (check.size() != 1 || check.front() == None)
            return false;
        const auto own = longProperty(m_display, check.front(), atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
        if (trap.failed() || own.size() != 1 || own.front() != check.front())
            return false;
        const auto supported = longProperty(m_display, m_root, atom("_NET_SUPPORTED"), XA_ATOM, 4096);
        return std::all_of(hints.begin(), hints.end(), [&](const char* hint) {
            return std::find(supported.begin(), supported.end(), atom(hint)) != supported.end();
        });
    }

    bool sendToRoot(Window window, Atom type, std::initializer_list<long> data)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        int i = 0;
        for (const long value : data)
            event.xclient.data.l[i++] = value;
        return XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
    }

    void drainSoon()
    {
        QTimer::singleShot(0, this, [this] { drain(); });
    }

    void drain()
    {
        bool current = false, active = false;
        const Atom currentAtom = atom("_NET_CURRENT_DESKTOP");
        const Atom countAtom = atom("_NET_NUMBER_OF_DESKTOPS");
        const Atom activeAtom = atom("_NET_ACTIVE_WINDOW");
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != PropertyNotify || event.xproperty.window != m_root)
                continue;
            if (event.xproperty.atom == currentAtom || event.xproperty.atom == countAtom)
                current = true;
            else if (event.xproperty.atom == activeAtom)
                active = true;
        }
        if (!m_watching)
            return;
        if (current)
            Q_EMIT currentChanged();
        if (active)
            Q_EMIT activeWindowChanged();
    }

    Display* m_display;
    Window m_root;
    QSocketNotifier* m_notifier = nullptr;
    bool m_watching = false;
    // A resume from sleep shows as a jump of the time spent suspended.
    QTimer m_wakeCheck;
    double m_suspended = 0;
};

// The window list over the same connection.
class WindowListView final : public WindowList {
public:
    explicit WindowListView(std::shared_ptr<X11Desktops> desktops) : m_desktops(std::move(desktops)) {}
    bool isAvailable() const override { return m_desktops->windowsAvailable(); }
    QList<WindowInfo> windows() const override { return m_desktops->windows(); }
    bool activate(std::uint32_t window) override { return m_desktops->activate(window); }

private:
    std::shared_ptr<X11Desktops> m_desktops;
};

} // namespace

X11DesktopFacilities makeX11Desktops()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    auto desktops = std::make_shared<X11Desktops>(display);
    return {desktops, std::make_shared<WindowListView>(desktops)};
}

} // namespace platform
