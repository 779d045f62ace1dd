#pragma once

// Readable failure messages for what the recording stand-ins of the platform saw.

#include "platform/testing/RecordingSyntheticKeys.h"
#include "platform/testing/RecordingTmuxPanes.h"

#include <ostream>

namespace platform {
inline void PrintTo(const RecordingSyntheticKeys::Chord& chord, std::ostream* out)
{
    *out << "{keysym 0x" << std::hex << chord.keysym << ", modifiers 0x" << chord.modifiers << std::dec << '}';
}

inline void PrintTo(const RecordingTmuxPanes::Paste& paste, std::ostream* out)
{
    *out << "{server " << paste.serverPID << ", pty " << paste.pty << ", \"" << paste.text.toStdString() << '"'
         << (paste.submit ? ", submitted" : "") << '}';
}
} // namespace platform
