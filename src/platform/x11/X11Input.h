#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <optional>

namespace platform {

// The XInput extension's major opcode (what its events carry) when the display server speaks
// version major.minor of it or later; nothing otherwise. Asking also tells the server which
// version this connection speaks, which decides the events it is sent.
inline std::optional<int> xinputOpcode(Display* display, int major, int minor)
{
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return std::nullopt;
    int spokenMajor = major, spokenMinor = minor; // the server answers with the version it speaks
    if (XIQueryVersion(display, &spokenMajor, &spokenMinor) != Success || spokenMajor < major
        || (spokenMajor == major && spokenMinor < minor))
        return std::nullopt;
    return opcode;
}

} // namespace platform
