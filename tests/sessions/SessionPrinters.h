#pragma once

// Readable failure messages for what the session monitors find: readings, threads and windows.

#include "usage/UsagePrinters.h"

#include "sessions/CodexActivityMonitor.h"
#include "sessions/SessionLocator.h"
#include "sessions/TurnState.h"

#include <ostream>

inline void PrintTo(const RunningApplication& app, std::ostream* out)
{
    *out << "{pid " << app.pid << " \"" << app.appID.toStdString() << '"' << (app.regular ? ", regular" : "")
         << ", windows";
    for (std::uint32_t window : app.windows)
        *out << " 0x" << std::hex << window << std::dec;
    *out << '}';
}

inline void PrintTo(const SessionLocator::TerminalWindow& found, std::ostream* out)
{
    *out << "{kind " << int(found.kind) << ", owner " << found.ownerPID << ", window 0x" << std::hex << found.window
         << std::dec << " \"" << found.appID.toStdString() << '"';
    if (!found.server.isEmpty())
        *out << ", inside \"" << found.server.toStdString() << "\" (pid " << found.serverPID << ", pty " << found.pty
             << ')';
    *out << '}';
}

inline void PrintTo(const CodexActivityMonitor::DesktopThread& thread, std::ostream* out)
{
    *out << '{' << thread.threadID.toStdString() << " \"" << thread.title.toStdString() << "\" updated "
         << thread.updated.toString(Qt::ISODateWithMs).toStdString();
    if (thread.cwd)
        *out << " in " << thread.cwd->toStdString();
    *out << '}';
}

namespace ClaudeTurnState {
inline void PrintTo(const Reading& reading, std::ostream* out)
{
    *out << "{state " << int(reading.state) << " since " << reading.since.toString(Qt::ISODateWithMs).toStdString()
         << (reading.interrupted ? ", interrupted" : "") << '}';
}
} // namespace ClaudeTurnState
