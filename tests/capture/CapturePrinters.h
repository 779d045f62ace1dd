#pragma once

// Readable failure messages for the capture and send records.

#include "capture/CaptureController.h"
#include "capture/SendCoordinator.h"

#include <ostream>

namespace capture {
inline void PrintTo(const SendDestination& destination, std::ostream* out)
{
    *out << '{' << destination.id.toStdString() << " \"" << destination.name.toStdString() << "\" glyph "
         << int(destination.glyph) << (destination.isLive ? ", live" : "") << ", provider "
         << destination.providerID.toStdString();
    if (destination.sessionID)
        *out << ", session " << destination.sessionID->toStdString();
    *out << '}';
}

inline void PrintTo(const RunningApp& app, std::ostream* out)
{
    *out << "{pid " << app.pid << ", window 0x" << std::hex << app.window << std::dec << ", \""
         << app.appID.toStdString() << "\"}";
}

inline void PrintTo(const SendCoordinator::Result& result, std::ostream* out)
{
    *out << "{outcome " << int(result.outcome) << " to ";
    PrintTo(result.destination, out);
    *out << ", held " << int(result.held);
    if (!result.server.isEmpty())
        *out << ", inside \"" << result.server.toStdString() << '"';
    *out << '}';
}

inline void PrintTo(const CaptureController::FrontmostApp& app, std::ostream* out)
{
    *out << "{\"" << app.name.value_or(QStringLiteral("(no name)")).toStdString() << "\" "
         << app.bundleID.value_or(QStringLiteral("(no id)")).toStdString();
    if (app.pid)
        *out << ", pid " << *app.pid;
    *out << '}';
}
} // namespace capture
