#pragma once

#include <X11/Xlib.h>

namespace platform {

// Xlib reports protocol errors through one process-wide handler, whose default ends the
// process. Requests about windows or properties that may be gone by now (a window unmapped or
// destroyed meanwhile) run inside a trap that swallows their errors; failed() tells whether
// any came. Errors still pending from earlier requests are swallowed too, never reported to the
// default handler. Qt uses its own xcb connection, which never reaches this handler.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display) : m_display(display), m_previous(XSetErrorHandler(count))
    {
        XSync(m_display, False);
        s_errors = 0;
    }
    ~X11ErrorTrap()
    {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Whether a request made since the trap was set failed.
    bool failed() const
    {
        XSync(m_display, False);
        return s_errors != 0;
    }

private:
    static int count(Display*, XErrorEvent*)
    {
        ++s_errors;
        return 0;
    }

    static inline int s_errors = 0;
    Display* m_display;
    XErrorHandler m_previous;
};

} // namespace platform
