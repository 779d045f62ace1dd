#include "platform/KeyAccess.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

// After Xlib, like every header that includes it: its macros clash with Qt's names.
#include "platform/x11/X11Input.h"
#include "platform/x11/X11Facilities.h"

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcAccess, "com.orvale.tallyvane.keyboard")

KeyAccessState ask()
{
    KeyAccessState state;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return state;
    state.hasDisplay = true;
    int event = 0, error = 0, major = 0, minor = 0, opcode = 0;
    state.canPostKeys = XTestQueryExtension(display, &event, &error, &major, &minor) != 0;
    // Raw events reach every client whatever grabs are active from XInput 2.1 on.
    const bool xi21 = xinputOpcode(display, 2, 1).has_value();
    state.insideWayland = XQueryExtension(display, "XWAYLAND", &opcode, &event, &error) != 0;
    state.canWatchKeys = xi21 && !state.insideWayland;
    XCloseDisplay(display);
    return state;
}

class X11KeyAccess final : public KeyAccess {
public:
    X11KeyAccess() : m_state(ask())
    {
        log();
        // A display change (a screen added, removed, or a new primary) is asked about again.
        for (auto signal : {&QGuiApplication::screenAdded, &QGuiApplication::screenRemoved,
                            &QGuiApplication::primaryScreenChanged})
            connect(qGuiApp, signal, this, [this] { recheck(); });
    }

    KeyAccessState state() const override { return m_state; }

    void recheck() override
    {
        const KeyAccessState now = ask();
        if (now == m_state)
            return;
        m_state = now;
        log();
        Q_EMIT changed(m_state);
    }

private:
    void log() const
    {
        if (!m_state.granted())
            qCWarning(lcAccess).noquote() << "keys can be neither posted nor watched in full:" << m_state.missingReason();
    }

    KeyAccessState m_state;
};

} // namespace

std::unique_ptr<KeyAccess> makeX11KeyAccess()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return std::make_unique<X11KeyAccess>();
}

} // namespace platform
