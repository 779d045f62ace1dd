#include "platform/x11/X11OverlayWindows.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
// After the Qt headers: Xlib defines macros that clash with them.
#include "platform/x11/X11ErrorTrap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {
namespace {

// Without an X server: Qt's own raise, nothing else.
class QtOverlayWindows : public OverlayWindows {
public:
    void prepare(QWindow* window) override { window->create(); }
    void setInputRegion(QWindow*, const QList<QRect>&) override {}
    void setVisibleRegion(QWindow*, const std::optional<QRegion>&) override {}
    void raise(QWindow* window) override { window->raise(); }
    void setTaskbarEntry(QWindow*, bool) override {}
    bool isCompositing() const override { return true; }
    std::optional<QRect> activeWindowFrame() const override { return std::nullopt; }
};

// Runs its function as the scope ends (after every trap declared after it has synced).
template <typename Function>
struct AtScopeEnd {
    Function function;
    ~AtScopeEnd() { function(); }
};

std::vector<XRectangle> toRectangles(const QList<QRect>& rects, double scale)
{
    std::vector<XRectangle> out;
    out.reserve(size_t(rects.size()));
    for (const QRect& r : rects) {
        if (r.isEmpty())
            continue;
        const int x = int(std::floor(r.x() * scale));
        const int y = int(std::floor(r.y() * scale));
        const int right = int(std::ceil((r.x() + r.width()) * scale));
        const int bottom = int(std::ceil((r.y() + r.height()) * scale));
        out.push_back({short(x), short(y), (unsigned short)(right - x), (unsigned short)(bottom - y)});
    }
    return out;
}

} // namespace

std::unique_ptr<OverlayWindows> makeOverlayWindows()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto x11 = X11OverlayWindows::open())
            return x11;
    }
    return std::make_unique<QtOverlayWindows>();
}

std::unique_ptr<X11OverlayWindows> X11OverlayWindows::open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int event = 0, error = 0;
    if (!XShapeQueryExtension(display, &event, &error)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<X11OverlayWindows>(new X11OverlayWindows(display));
}

X11OverlayWindows::X11OverlayWindows(Display* display) : m_display(display)
{
    // A compositor may start after the application (a desktop's own starts after the
    // autostart programs) or stop and start again: its selection's owner is followed.
    int event = 0, error = 0;
    if (XFixesQueryExtension(m_display, &event, &error)) {
        m_fixesEvents = event;
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
        XFixesSelectSelectionInput(m_display, DefaultRootWindow(m_display), atom(name.constData()),
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
        watchEvents();
    }
    m_compositing = readCompositing();
}

X11OverlayWindows::~X11OverlayWindows()
{
    delete m_events;
    XCloseDisplay(m_display);
}

unsigned long X11OverlayWindows::atom(const char* name) const
{
    return XInternAtom(m_display, name, False);
}

double X11OverlayWindows::scale(const QWindow* window) const
{
    return window ? window->devicePixelRatio() : 1.0;
}

bool X11OverlayWindows::hasWindowManager() const
{
    X11ErrorTrap trap(m_display);
    const Window root = DefaultRootWindow(m_display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, root, atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) != Success || !data)
        return false;
    const Window check = count == 1 && format == 32 ? *reinterpret_cast<Window*>(data) : None;
    XFree(data);
    if (check == None)
        return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(m_display, check, &attributes) && !trap.failed();
}

void X11OverlayWindows::prepare(QWindow* window)
{
    const AtScopeEnd later{[this] { readQueuedLater(); }};
    changeStates(window,
                 {atom("_NET_WM_STATE_STICKY"), atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_SKIP_TASKBAR"),
                  atom("_NET_WM_STATE_SKIP_PAGER")},
                 true);
    keepAbove(window);
}

void X11OverlayWindows::setTaskbarEntry(QWindow* window, bool listed)
{
    const AtScopeEnd later{[this] { readQueuedLater(); }};
    changeStates(window, {atom("_NET_WM_STATE_SKIP_TASKBAR")}, !listed);
}

void X11OverlayWindows::changeStates(QWindow* window, const QList<unsigned long>& states, bool add)
{
    const Window id = Window(window->winId());
    const bool sticky = states.contains(atom("_NET_WM_STATE_STICKY"));
    const long allDesktops = 0xFFFFFFFF;
    const Atom wmState = atom("_NET_WM_STATE");
    const Atom wmDesktop = atom("_NET_WM_DESKTOP");
    const bool managed = hasWindowManager();
    X11ErrorTrap trap(m_display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, id, &attributes))
        return;
    if (attributes.map_state == IsUnmapped) {
        // EWMH: a client states its wishes in properties before it maps
        // the window; Qt keeps states it finds there when it maps it.
        std::vector<Atom> present;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, id, wmState, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success && data) {
            if (format == 32)
                present.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
            XFree(data);
        }
        for (Atom state : states) {
            const auto found = std::find(present.begin(), present.end(), state);
            if (add && found == present.end())
                present.push_back(state);
            else if (!add && found != present.end())
                present.erase(found);
        }
        XChangeProperty(m_display, id, wmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(present.data()), int(present.size()));
        if (sticky && add)
            XChangeProperty(m_display, id, wmDesktop, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    } else if (managed) {
        // A mapped window asks the window manager by client messages, two states at a time.
        const Window root = DefaultRootWindow(m_display);
        const auto send = [&](Atom type, long a, long b, long c) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = id;
            event.xclient.message_type = type;
            event.xclient.format = 32;
            event.xclient.data.l[0] = a;
            event.xclient.data.l[1] = b;
            event.xclient.data.l[2] = c;
            event.xclient.data.l[3] = 1;  // a normal application
            XSendEvent(m_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        };
        const long action = add ? 1 : 0;
        for (qsizetype i = 0; i < states.size(); i += 2)
            send(wmState, action, long(states.at(i)), i + 1 < states.size() ? long(states.at(i + 1)) : 0);
        if (sticky && add)
            send(wmDesktop, allDesktops, 0, 0);
    }
    XFlush(m_display);
}

void X11OverlayWindows::setInputRegion(QWindow* window, const QList<QRect>& rects)
{
    const AtScopeEnd later{[this] { readQueuedLater(); }};
    std::vector<XRectangle> shape = toRectangles(rects, scale(window));
    X11ErrorTrap trap(m_display);
    XShapeCombineRectangles(m_display, Window(window->winId()), ShapeInput, 0, 0, shape.data(), int(shape.size()),
                            ShapeSet, Unsorted);
}

void X11OverlayWindows::setVisibleRegion(QWindow* window, const std::optional<QRegion>& region)
{
    const AtScopeEnd later{[this] { readQueuedLater(); }};
    X11ErrorTrap trap(m_display);
    const Window id = Window(window->winId());
    if (!region || isCompositing()) {
        XShapeCombineMask(m_display, id, ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    std::vector<XRectangle> shape = toRectangles(QList<QRect>(region->begin(), region->end()), scale(window));
    XShapeCombineRectangles(m_display, id, ShapeBounding, 0, 0, shape.data(), int(shape.size()), ShapeSet,
                            Unsorted);
}

void X11OverlayWindows::raise(QWindow* window)
{
    const AtScopeEnd later{[this] { readQueuedLater(); }};
    {
        X11ErrorTrap trap(m_display);
        XRaiseWindow(m_display, Window(window->winId()));
    }
    keepAbove(window);
}

void X11OverlayWindows::keepAbove(QWindow* window)
{
    if (!m_kept.contains(window))
        m_kept.append(window);
    m_kept.removeAll(nullptr);
    if (m_watchingRoot || hasWindowManager())
        return;
    // WORKAROUND: with no window manager nothing keeps a window above the
    // others; every window mapped or restacked later would cover the notch.
    // Watch the root window's children and raise ours again after them.
    m_watchingRoot = true;
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    watchEvents();
}

void X11OverlayWindows::watchEvents()
{
    XFlush(m_display);
    if (m_events)
        return;
    m_events = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read);
    connect(m_events, &QSocketNotifier::activated, this, &X11OverlayWindows::readEvents);
    // Xlib may already have read events into its queue while waiting for a
    // reply; those never wake the socket notifier.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (XQLength(m_display) > 0)
                readEvents();
        });
}

void X11OverlayWindows::readQueuedLater()
{
    // Xlib reads the events that came before a reply (a trap's sync among them) into its
    // queue, where the connection's socket no longer tells of them: they are read on the next
    // turn of the event loop, whether or not it ever waits.
    if (!m_events || m_readPosted || XQLength(m_display) == 0)
        return;
    m_readPosted = true;
    QMetaObject::invokeMethod(this, [this] {
        m_readPosted = false;
        readEvents();
    }, Qt::QueuedConnection);
}

void X11OverlayWindows::readEvents()
{
    bool restack = false;
    bool selection = false;
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (m_fixesEvents >= 0 && event.type == m_fixesEvents + XFixesSelectionNotify) {
            selection = true;
            continue;
        }
        Window subject = None;
        if (event.type == MapNotify)
            subject = event.xmap.window;
        else if (event.type == ConfigureNotify)
            subject = event.xconfigure.window;
        else
            continue;
        bool ours = false;
        for (const QPointer<QWindow>& kept : std::as_const(m_kept))
            ours = ours || (kept && Window(kept->winId()) == subject);
        restack = restack || !ours;
    }
    if (selection) {
        // The owner as it is now: several changes may have come at once.
        const bool compositing = readCompositing();
        if (compositing != m_compositing) {
            m_compositing = compositing;
            Q_EMIT compositingChanged(compositing);
        }
    }
    if (!restack || !m_watchingRoot)
        return;
    X11ErrorTrap trap(m_display);
    for (const QPointer<QWindow>& kept : std::as_const(m_kept))
        if (kept && kept->isVisible())
            XRaiseWindow(m_display, Window(kept->winId()));
}

bool X11OverlayWindows::isCompositing() const
{
    return m_fixesEvents >= 0 ? m_compositing : readCompositing();
}

bool X11OverlayWindows::readCompositing() const
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
    return XGetSelectionOwner(m_display, atom(name.constData())) != None;
}

std::optional<QRect> X11OverlayWindows::activeWindowFrame() const
{
    X11ErrorTrap trap(m_display);
    const Window root = DefaultRootWindow(m_display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, root, atom("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) != Success || !data)
        return std::nullopt;
    const Window active = count == 1 && format == 32 ? *reinterpret_cast<Window*>(data) : None;
    XFree(data);
    if (active == None)
        return std::nullopt;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, active, &attributes))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(m_display, active, root, 0, 0, &x, &y, &child) || trap.failed())
        return std::nullopt;
    const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    return QRect(int(x / ratio), int(y / ratio), int(attributes.width / ratio), int(attributes.height / ratio));
}

} // namespace platform
