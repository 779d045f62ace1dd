#pragma once

// The application windows of the desktop: which one is in front, which exist, and
// bringing one forward. On X11 an "application" is known by its client window: the
// process id it announces (_NET_WM_PID) and its WM_CLASS, whose class names the
// application (the id the rest of the app compares).

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

struct AppWindow {
    quint64 window = 0;          // the client window's id
    std::optional<qint32> pid;   // the process that owns it, when it says
    QString appClass;            // WM_CLASS class ("XTerm", "firefox", …); may be empty
    QString appInstance;         // WM_CLASS instance ("xterm", "Navigator", …)

    // The id that stands for the application: the class, else the instance.
    QString appID() const { return appClass.isEmpty() ? appInstance : appClass; }
    // Whether the window belongs to a terminal emulator (by its WM_CLASS). Terminals
    // copy and paste with Ctrl+Shift+C and Ctrl+Shift+V: a plain Ctrl+C would interrupt
    // the program running in them.
    bool isTerminal() const;

    friend bool operator==(const AppWindow&, const AppWindow&) = default;
};

class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;

    // The window in front (_NET_ACTIVE_WINDOW), or none.
    virtual std::optional<AppWindow> activeWindow() = 0;
    // The client windows, bottom of the stack first.
    virtual QList<AppWindow> clientWindows() = 0;
    // Asks the window manager to bring the window forward and give it the keyboard;
    // false when the request could not be sent. The change arrives later.
    virtual bool activate(quint64 window) = 0;
};

// The X11 implementation (its own display connection); null outside an X11 session or
// without a display.
std::unique_ptr<DesktopWindows> makeX11DesktopWindows();

// A desktop the test arranges: activate() brings the window forward at once unless
// refuseActivation is set, and is recorded either way.
class RecordingDesktopWindows final : public DesktopWindows {
public:
    std::optional<AppWindow> activeWindow() override { return active; }
    QList<AppWindow> clientWindows() override { return windows; }
    bool activate(quint64 window) override;

    std::optional<AppWindow> active;
    QList<AppWindow> windows;
    bool refuseActivation = false;
    QList<quint64> activated;
};

// Where there is no window system to ask.
class UnavailableDesktopWindows final : public DesktopWindows {
public:
    std::optional<AppWindow> activeWindow() override { return std::nullopt; }
    QList<AppWindow> clientWindows() override { return {}; }
    bool activate(quint64) override { return false; }
};

} // namespace platform
