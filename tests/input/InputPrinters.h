#pragma once

// Readable failure messages for keys, shortcuts and Spaces: names where the code has them.

#include "input/KeyChord.h"
#include "input/ShortcutBinding.h"
#include "input/ShortcutRecording.h"
#include "input/SpacesCoordinator.h"

#include <ostream>

namespace input {
inline void PrintTo(KeyModifiers modifiers, std::ostream* out)
{
    *out << "modifiers \"" << modifiers.names().toStdString() << "\" (" << int(modifiers.rawValue()) << ')';
}

inline void PrintTo(const KeyChord& chord, std::ostream* out)
{
    *out << "{key code " << chord.keyCode << ", modifiers 0x" << std::hex << chord.modifiers << std::dec << ", \""
         << chord.displayKey.toStdString() << "\" / \"" << chord.keyEquivalent.toStdString() << "\"}";
}

inline void PrintTo(const ShortcutBinding& binding, std::ostream* out)
{
    switch (binding.kind) {
    case ShortcutBinding::Kind::chord:
        *out << "chord ";
        PrintTo(binding.chord, out);
        break;
    case ShortcutBinding::Kind::doubleTap:
        *out << "double tap of " << rawValue(binding.key).toStdString() << " holding ";
        PrintTo(binding.holding, out);
        break;
    case ShortcutBinding::Kind::off:
        *out << "off";
        break;
    }
}

inline void PrintTo(const ShortcutRecording::Outcome& outcome, std::ostream* out)
{
    *out << "{outcome " << int(outcome.kind);
    if (outcome.kind == ShortcutRecording::Outcome::Kind::recorded) {
        *out << ", ";
        PrintTo(outcome.binding, out);
    }
    *out << '}';
}

inline void PrintTo(const SpaceInfo& space, std::ostream* out)
{
    *out << "{space " << space.index << " of " << space.count << " on \"" << space.displayID.toStdString() << "\"}";
}
} // namespace input
