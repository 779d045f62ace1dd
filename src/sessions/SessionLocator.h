#pragma once

#include "usage/AgentSession.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {
class Desktops;
class WindowList;
} // namespace platform

// An application as the desktop shows it: a process that owns managed windows.
struct RunningApplication {
    qint32 pid = 0;
    // The class part of WM_CLASS of its first window (the desktop's application id).
    QString appID;
    // It owns an application window (a normal or dialog window, with a taskbar entry),
    // not only docks, panels or menus.
    bool regular = false;
    // Its windows, bottom of the stack first.
    QList<std::uint32_t> windows;

    bool operator==(const RunningApplication&) const = default;
};

// Finds where a live session shows: the window that hosts its process, on which
// desktop, at which position among the screen's desktops (place); and which regular
// application hosts the process (hostingApplication). Every call reads the window
// manager and the process table afresh. GUI thread only.
class SessionLocator {
public:
    // The process and its ancestors, nearest first.
    using Ancestry = std::function<QList<qint32>(qint32)>;
    // What the process table tells about terminals: a process's controlling terminal (a
    // device number), a process's children, the pseudo-terminals whose master end a process
    // holds (by number; none when that cannot be read), and the name of a process's program.
    struct Terminals {
        std::function<std::optional<quint64>(qint32)> terminalOf;
        std::function<QList<qint32>(qint32)> childrenOf;
        std::function<std::optional<QList<quint32>>(qint32)> heldPtys;
        std::function<QString(qint32)> programOf;
    };

    // The window of a terminal that shows a session's process.
    struct TerminalWindow {
        enum class Kind {
            notInTerminal, // no terminal's window is among its ancestors' (or it owns its window)
            found,         // the terminal's one window, which shows only the session's terminal
            unknown,       // the terminal shows other terminals too (windows or tabs): which
                           // window holds it is not known
            unconfirmed,   // the terminal is not seen holding the session's terminal (it has
                           // none, or what the terminal holds cannot be read)
            multiplexed,   // a process between the session and any terminal window serves the
                           // session's terminal (tmux, screen, dvtm, …): keys into a window
                           // reach whatever that process shows, not the session
        };
        Kind kind = Kind::notInTerminal;
        qint32 ownerPID = 0;
        std::uint32_t window = 0;
        QString appID;
        // multiplexed: the process holding the session's terminal, its program's name, and
        // the number N of that terminal (/dev/pts/N).
        qint32 serverPID = 0;
        QString server;
        quint32 pty = 0;
        friend bool operator==(const TerminalWindow&, const TerminalWindow&) = default;
    };

    SessionLocator(platform::Desktops& desktops, platform::WindowList& windows, Ancestry ancestry = {},
                   Terminals terminals = {});

    // The process chain from /proc: the process, its parent and so on, without pids
    // below 2, at most 32 entries; a process that is gone gives itself alone.
    static QList<qint32> parentPID(qint32 pid);

    // A window manager runs that reports desktops and the windows on them; without one
    // no session has a place.
    bool isAvailable() const;

    std::optional<SessionPlace> place(std::optional<qint32> pid, const std::optional<QString>& bundleID) const;
    std::optional<RunningApplication> hostingApplication(std::optional<qint32> pid,
                                                         const std::optional<QString>& bundleID) const;
    // The window that shows a session's process, where a terminal emulator hosts it: the
    // nearest ancestor that owns application windows is a terminal, that terminal itself
    // holds the master end of the session's pseudo-terminal, and it has exactly one window and
    // runs exactly one terminal (the one its child on the way to the session runs on). A
    // terminal serving several windows or tabs from one process does not tell which of them
    // shows which terminal: its window is then unknown. Where the nearest ancestor holding the
    // session's pseudo-terminal is another process below the terminal (or with no window
    // above it at all), that process serves it: multiplexed.
    TerminalWindow terminalWindow(qint32 pid) const;
    // Every process that owns a managed window, in the order their first windows are listed.
    QList<RunningApplication> runningApplications() const;

    // The application ids a bundle identifier may show as: the desktop-entry id of the
    // agent's app, and the identifier itself.
    static bool matchesBundleID(const QString& appID, const QString& bundleID);

private:
    platform::Desktops& m_desktops;
    platform::WindowList& m_windows;
    Ancestry m_ancestry;
    Terminals m_terminals;
};
