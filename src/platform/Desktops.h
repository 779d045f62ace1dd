#pragma once

// Virtual desktops and the windows on them, as a window manager that speaks EWMH keeps
// them. One X screen is one display; its desktops are counted from 0. Everything runs
// on the GUI thread.

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The desktops of the screen and their changes. Announcements arrive on the GUI thread
// while watching() is on.
class Desktops : public QObject {
    Q_OBJECT
public:
    struct State {
        int current = 0;      // 0-based
        int count = 0;        // at least 1 in every State read
        QString displayID;    // names the screen
        friend bool operator==(const State&, const State&) = default;
    };

    using QObject::QObject;
    ~Desktops() override = default;

    // A window manager runs that keeps desktops: it lists the current desktop and the
    // number of desktops among the hints it supports.
    virtual bool isAvailable() const = 0;
    // The current desktop and the count; none when unavailable or unreadable.
    virtual std::optional<State> read() const = 0;
    // Asks the window manager to show desktop index at once (one request, however far
    // the jump); false when the request could not be sent.
    virtual bool switchTo(int index) = 0;
    // Announce changes (true) or stop announcing (false).
    virtual void setWatching(bool on) = 0;

Q_SIGNALS:
    // The current desktop or the number of desktops changed.
    void currentChanged();
    // Another window became the active one.
    void activeWindowChanged();
    // The machine resumed from sleep (on Linux: the boot-time clock ran ahead of the
    // monotonic one, checked every few seconds while watching).
    void woke();
};

// One top-level window the window manager manages.
struct WindowInfo {
    static constexpr int kAllDesktops = -1;   // sticky: on every desktop
    static constexpr int kNoDesktop = -2;     // the window names none

    std::uint32_t number = 0;   // the X window id
    std::int32_t ownerPID = 0;  // 0 when the window names no process
    int desktop = kNoDesktop;
    QString appID;              // the class part of WM_CLASS; empty when unset
    bool normal = true;         // an application window (not a dock, panel, menu or desktop)

    bool isSticky() const { return desktop == kAllDesktops; }
    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

class WindowList {
public:
    virtual ~WindowList() = default;

    // The window manager lists its windows with their desktops.
    virtual bool isAvailable() const = 0;
    // Every managed window, bottom of the stack first.
    virtual QList<WindowInfo> windows() const = 0;
    // Asks the window manager to show and focus the window (switching desktop when it
    // sits on another); false when the request could not be sent.
    virtual bool activate(std::uint32_t window) = 0;
};

// Where there is no X11 session: no desktops, no windows.
class UnavailableDesktops final : public Desktops {
public:
    bool isAvailable() const override { return false; }
    std::optional<State> read() const override { return std::nullopt; }
    bool switchTo(int) override { return false; }
    void setWatching(bool) override {}
};
class UnavailableWindowList final : public WindowList {
public:
    bool isAvailable() const override { return false; }
    QList<WindowInfo> windows() const override { return {}; }
    bool activate(std::uint32_t) override { return false; }
};

} // namespace platform
