#pragma once

#include "input/DoubleTapDetector.h"
#include "input/ShortcutBinding.h"

#include <QHash>

#include <optional>

namespace input {

inline size_t qHash(ModifierKey key, size_t seed = 0) { return ::qHash(int(key), seed); }

// The state of one recording: turns key presses and modifier changes into an outcome.
// Keys arrive as X keysyms (level 0) with the X modifier state.
class ShortcutRecording {
public:
    struct Outcome {
        enum class Kind { recorded, cancelled, cleared, rejected };
        Kind kind;
        ShortcutBinding binding; // recorded only: a chord or a double tap

        static Outcome recorded(const ShortcutBinding& b) { return {Kind::recorded, b}; }
        static Outcome cancelled() { return {Kind::cancelled, {}}; }
        static Outcome cleared() { return {Kind::cleared, {}}; }
        static Outcome rejected() { return {Kind::rejected, {}}; }
        friend bool operator==(const Outcome& a, const Outcome& b)
        {
            return a.kind == b.kind && (a.kind != Kind::recorded || a.binding == b.binding);
        }
    };

    explicit ShortcutRecording(double window = 0.4) : m_window(window) {}

    // Backspace clears, Escape cancels, Delete with no modifier clears; any other key
    // forgets pending taps and becomes a chord when Ctrl, Alt or Super is held.
    Outcome handleKeyDown(std::uint32_t keysym, unsigned int state);
    // A change of one modifier key; held is what is held after it (the key's own bit
    // included while it is down). An outcome only when it completes a double tap.
    std::optional<Outcome> handleFlagsChanged(ModifierKey key, bool isDown, KeyModifiers held, double timestamp);

    double window() const { return m_window; }
    KeyModifiers lastHeld() const { return m_lastHeld; }

    friend bool operator==(const ShortcutRecording&, const ShortcutRecording&) = default;

private:
    QHash<ModifierKey, DoubleTapDetector> m_detectors;
    KeyModifiers m_lastHeld;
    double m_window;
};

} // namespace input
