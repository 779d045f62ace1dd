// The window in front and synthetic keys on X11: each object
// keeps its own display connection and asks the server directly; none listens for events.

#include "platform/FrontWindow.h"
#include "platform/SyntheticKeys.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// After the Qt headers: Xlib defines macros that clash with them.
#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11Facilities.h"

#include <array>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcDesktop, "com.orvale.tallyvane.desktop")

class Connection {
public:
    Connection() : m_display(QGuiApplication::platformName() == QLatin1String("xcb") ? XOpenDisplay(nullptr) : nullptr) {}
    ~Connection()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display() const { return m_display; }
    Window root() const { return DefaultRootWindow(m_display); }
    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    // The 32-bit items of a property (CARDINAL or WINDOW), or none.
    std::optional<QList<unsigned long>> longs(Window window, const char* name, Atom type) const
    {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(m_display, window, atom(name), 0, 1 << 16, False, type, &actualType,
                                              &format, &count, &after, &data);
        if (status != Success || actualType != type || format != 32 || !data) {
            if (data)
                XFree(data);
            return std::nullopt;
        }
        QList<unsigned long> items;
        const auto* values = reinterpret_cast<const unsigned long*>(data); // Xlib widens format 32 to long
        for (unsigned long i = 0; i < count; ++i)
            items.append(values[i]);
        XFree(data);
        return items;
    }

    std::optional<qint32> pidOf(Window window) const
    {
        const auto items = longs(window, "_NET_WM_PID", XA_CARDINAL);
        if (!items || items->isEmpty() || items->first() == 0)
            return std::nullopt;
        return qint32(items->first());
    }

    AppWindow describe(Window window) const
    {
        X11ErrorTrap trap(m_display);
        AppWindow app;
        app.window = window;
        app.pid = pidOf(window);
        XClassHint hint{nullptr, nullptr};
        if (XGetClassHint(m_display, window, &hint)) {
            app.appInstance = QString::fromLocal8Bit(hint.res_name);
            app.appClass = QString::fromLocal8Bit(hint.res_class);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        return app;
    }

private:
    Display* m_display;
};

class X11FrontWindow final : public FrontWindow {
public:
    explicit X11FrontWindow(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}

    std::optional<AppWindow> activeWindow() override
    {
        std::optional<QList<unsigned long>> items;
        {
            X11ErrorTrap trap(m_connection->display());
            items = m_connection->longs(m_connection->root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        }
        if (!items || items->isEmpty() || items->first() == None)
            return std::nullopt;
        return m_connection->describe(Window(items->first()));
    }

private:
    std::unique_ptr<Connection> m_connection;
};

class X11SyntheticKeys final : public SyntheticKeys {
public:
    explicit X11SyntheticKeys(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}

    bool post(std::uint32_t keysym, unsigned int modifiers) override
    {
        Display* display = m_connection->display();
        const KeyCode key = XKeysymToKeycode(display, keysym);
        if (key == 0)
            return false;
        QList<KeyCode> held;
        for (const auto& [mask, sym] : kModifierKeys) {
            if ((modifiers & mask) == 0)
                continue;
            const KeyCode code = XKeysymToKeycode(display, sym);
            if (code == 0)
                return false;
            held.append(code);
        }
        for (const KeyCode code : std::as_const(held))
            XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        for (auto it = held.crbegin(); it != held.crend(); ++it)
            XTestFakeKeyEvent(display, *it, False, CurrentTime);
        XSync(display, False);
        return true;
    }

    unsigned int heldModifiers() override
    {
        Display* display = m_connection->display();
        char keys[32] = {};
        XQueryKeymap(display, keys);
        XModifierKeymap* map = XGetModifierMapping(display);
        if (!map)
            return 0;
        unsigned int held = 0;
        for (const int modifier : {ShiftMapIndex, ControlMapIndex, Mod1MapIndex, Mod4MapIndex}) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
                if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0)
                    held |= 1u << modifier;
            }
        }
        XFreeModifiermap(map);
        return held;
    }

    // X has no request that tells whether the keyboard is grabbed; taking it for an instant
    // does. The grab is taken on the window that has the focus, so the server sends no
    // focus change to anyone (it would for any other window), and is given back at once.
    bool isKeyboardHeldElsewhere() override
    {
        Display* display = m_connection->display();
        X11ErrorTrap trap(display);
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        const Window target = focus == None || focus == PointerRoot ? m_connection->root() : focus;
        int status = XGrabKeyboard(display, target, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status == GrabNotViewable && target != m_connection->root())
            status = XGrabKeyboard(display, m_connection->root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status == GrabSuccess)
            XUngrabKeyboard(display, CurrentTime);
        XSync(display, False);
        return status == AlreadyGrabbed || status == GrabFrozen;
    }

private:
    static constexpr std::array<std::pair<unsigned int, KeySym>, 4> kModifierKeys{{
        {ControlMask, XK_Control_L},
        {ShiftMask, XK_Shift_L},
        {Mod1Mask, XK_Alt_L},
        {Mod4Mask, XK_Super_L},
    }};

    std::unique_ptr<Connection> m_connection;
};

std::unique_ptr<Connection> openConnection(const char* what)
{
    auto connection = std::make_unique<Connection>();
    if (!connection->display()) {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            qCWarning(lcDesktop) << "cannot open the X display;" << what << "unavailable";
        return nullptr;
    }
    return connection;
}

} // namespace

std::unique_ptr<FrontWindow> makeX11FrontWindow()
{
    auto connection = openConnection("windows");
    if (!connection)
        return nullptr;
    return std::make_unique<X11FrontWindow>(std::move(connection));
}

std::unique_ptr<SyntheticKeys> makeX11SyntheticKeys()
{
    auto connection = openConnection("synthetic keys");
    if (!connection)
        return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(connection->display(), &event, &error, &major, &minor)) {
        qCWarning(lcDesktop) << "the X server has no XTEST extension; keys cannot be posted";
        return nullptr;
    }
    return std::make_unique<X11SyntheticKeys>(std::move(connection));
}

} // namespace platform
