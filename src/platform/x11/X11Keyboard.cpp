#include "platform/Keyboard.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

// After Xlib, like every header that includes it: its macros clash with Qt's names.
#include "platform/x11/X11Input.h"
#include "platform/x11/X11Facilities.h"

#include <algorithm>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcKeyboard, "com.orvale.tallyvane.keyboard")

bool isX11Session()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// X errors arrive asynchronously; a grab's refusal is caught between the request and
// the XSync that follows it. Qt talks to the server over its own xcb connection, so
// this handler only ever sees our connections' errors.
int g_lastError = 0;
int recordError(Display*, XErrorEvent* event)
{
    g_lastError = event->error_code;
    return 0;
}

// A private connection whose events are read when its socket becomes readable (and
// once more after each of our own requests, which may have queued events in Xlib).
class Connection {
public:
    Connection() : m_display(XOpenDisplay(nullptr)) {}
    ~Connection()
    {
        m_notifier.reset();
        if (m_display)
            XCloseDisplay(m_display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display() const { return m_display; }
    Window root() const { return DefaultRootWindow(m_display); }

    void listen(std::function<void(XEvent&)> onEvent)
    {
        m_onEvent = std::move(onEvent);
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
    }

    void drainSoon()
    {
        if (m_notifier)
            QTimer::singleShot(0, m_notifier.get(), [this] { drain(); });
    }

    void drain()
    {
        while (m_display && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (m_onEvent)
                m_onEvent(event);
        }
    }

private:
    Display* m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(XEvent&)> m_onEvent;
};

unsigned int numLockMask(Display* display)
{
    unsigned int mask = 0;
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return 0;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (numLock != 0 && map->modifiermap[modifier * map->max_keypermod + k] == numLock)
                mask = 1u << modifier;
    XFreeModifiermap(map);
    return mask;
}

class X11HotKeys final : public GlobalHotKeys {
public:
    explicit X11HotKeys(std::unique_ptr<Connection> connection) : m_connection(std::move(connection))
    {
        Display* display = m_connection->display();
        XkbSetDetectableAutoRepeat(display, True, nullptr);
        m_numLock = numLockMask(display);
        m_connection->listen([this](XEvent& event) { handle(event); });
    }
    ~X11HotKeys() override { unregisterAll(); }

    int registerHotKey(std::uint32_t keysym, unsigned int modifiers, std::function<void()> pressed) override
    {
        Display* display = m_connection->display();
        const KeyCode code = XKeysymToKeycode(display, keysym);
        if (code == 0)
            return -1;
        XSync(display, False);
        g_lastError = 0;
        const auto previous = XSetErrorHandler(recordError);
        for (const unsigned int variant : variants())
            XGrabKey(display, code, modifiers | variant, m_connection->root(), False, GrabModeAsync, GrabModeAsync);
        XSync(display, False);
        const int error = g_lastError;
        if (error != 0) {
            for (const unsigned int variant : variants())
                XUngrabKey(display, code, modifiers | variant, m_connection->root());
            XSync(display, False);
        }
        XSetErrorHandler(previous);
        m_connection->drainSoon();
        if (error != 0)
            return error;
        m_grabs.push_back({code, modifiers, std::move(pressed), false});
        return 0;
    }

    void unregisterAll() override
    {
        Display* display = m_connection->display();
        for (const Grab& grab : m_grabs)
            for (const unsigned int variant : variants())
                XUngrabKey(display, grab.code, grab.modifiers | variant, m_connection->root());
        m_grabs.clear();
        XSync(display, False);
        m_connection->drainSoon();
    }

private:
    struct Grab {
        KeyCode code;
        unsigned int modifiers;
        std::function<void()> pressed;
        bool isDown;
    };

    std::vector<unsigned int> variants() const
    {
        std::vector<unsigned int> all{0, LockMask};
        if (m_numLock != 0) {
            all.push_back(m_numLock);
            all.push_back(m_numLock | LockMask);
        }
        return all;
    }

    void handle(XEvent& event)
    {
        if (event.type != KeyPress && event.type != KeyRelease)
            return;
        const unsigned int state = event.xkey.state & ~(LockMask | m_numLock);
        std::function<void()> fire;
        for (Grab& grab : m_grabs) {
            if (grab.code != event.xkey.keycode)
                continue;
            if (event.type == KeyRelease) {
                grab.isDown = false;
            } else if (grab.modifiers == (state & 0xff) && !grab.isDown) {
                grab.isDown = true; // auto-repeat sends more presses without releases
                fire = grab.pressed;
            }
        }
        if (fire)
            fire(); // may unregister everything, so it runs after the loop
    }

    std::unique_ptr<Connection> m_connection;
    unsigned int m_numLock = 0;
    std::vector<Grab> m_grabs;
};

class X11KeyEventTap final : public KeyEventTap {
public:
    explicit X11KeyEventTap(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}
    ~X11KeyEventTap() override { stop(); }

    bool start(std::function<void(const RawKeyEvent&)> onEvent) override
    {
        Display* display = m_connection->display();
        // Raw events reach us whatever grabs are active from XInput 2.1 on.
        const std::optional<int> opcode = xinputOpcode(display, 2, 1);
        if (!opcode) {
            qCWarning(lcKeyboard) << "the X server lacks XInput 2.1; modifier taps are not heard";
            return false;
        }
        m_opcode = *opcode;
        m_onEvent = std::move(onEvent);
        if (!m_listening) {
            m_connection->listen([this](XEvent& e) { handle(e); });
            m_listening = true;
        }
        select(true);
        return true;
    }

    void stop() override
    {
        if (!m_onEvent)
            return;
        select(false);
        m_onEvent = nullptr;
        m_held.clear();
    }

    bool isRunning() const override { return bool(m_onEvent); }

private:
    void select(bool on)
    {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (on) {
            XISetMask(bits, XI_RawKeyPress);
            XISetMask(bits, XI_RawKeyRelease);
        }
        XIEventMask mask;
        mask.deviceid = XIAllMasterDevices;
        mask.mask_len = sizeof(bits);
        mask.mask = bits;
        XISelectEvents(m_connection->display(), m_connection->root(), &mask, 1);
        XSync(m_connection->display(), False);
        m_connection->drainSoon();
    }

    static unsigned int maskOf(KeySym sym)
    {
        switch (sym) {
        case XK_Shift_L: case XK_Shift_R: return ShiftMask;
        case XK_Control_L: case XK_Control_R: return ControlMask;
        case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: return Mod1Mask;
        case XK_Super_L: case XK_Super_R: return Mod4Mask;
        default: return 0;
        }
    }

    void handle(XEvent& event)
    {
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_opcode)
            return;
        if (!XGetEventData(m_connection->display(), cookie))
            return;
        if (m_onEvent && (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease)) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
            RawKeyEvent key;
            key.keysym = std::uint32_t(XkbKeycodeToKeysym(m_connection->display(), KeyCode(raw->detail), 0, 0));
            key.isDown = cookie->evtype == XI_RawKeyPress;
            key.timestamp = double(raw->time) / 1000.0;
            if (maskOf(key.keysym) != 0) {
                if (key.isDown)
                    m_held.push_back(key.keysym);
                else
                    m_held.erase(std::remove(m_held.begin(), m_held.end(), key.keysym), m_held.end());
            }
            for (const std::uint32_t sym : m_held)
                key.held |= maskOf(sym);
            const auto onEvent = m_onEvent;
            XFreeEventData(m_connection->display(), cookie);
            onEvent(key);
            return;
        }
        XFreeEventData(m_connection->display(), cookie);
    }

    std::unique_ptr<Connection> m_connection;
    std::function<void(const RawKeyEvent&)> m_onEvent;
    std::vector<std::uint32_t> m_held; // modifier keys down, one entry per press
    int m_opcode = -1;
    bool m_listening = false;
};

std::unique_ptr<Connection> openConnection()
{
    if (!isX11Session())
        return nullptr;
    auto connection = std::make_unique<Connection>();
    if (!connection->display()) {
        qCWarning(lcKeyboard) << "cannot open the X display; global shortcuts are off";
        return nullptr;
    }
    return connection;
}

} // namespace

std::unique_ptr<GlobalHotKeys> makeX11HotKeys()
{
    auto connection = openConnection();
    if (!connection)
        return nullptr;
    return std::make_unique<X11HotKeys>(std::move(connection));
}

std::unique_ptr<KeyEventTap> makeX11KeyEventTap()
{
    auto connection = openConnection();
    if (!connection)
        return nullptr;
    return std::make_unique<X11KeyEventTap>(std::move(connection));
}

} // namespace platform
