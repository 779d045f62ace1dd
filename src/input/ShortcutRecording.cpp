#include "input/ShortcutRecording.h"

namespace input {

namespace {
constexpr std::uint32_t kBackSpace = 0xff08;
constexpr std::uint32_t kEscape = 0xff1b;
constexpr std::uint32_t kDelete = 0xffff;
// Shift, Lock, Control, Mod1 (Alt), Mod4 (Super); Num Lock does not count.
constexpr unsigned int kAnyModifier = 1 | 2 | 4 | 8 | 64;
} // namespace

ShortcutRecording::Outcome ShortcutRecording::handleKeyDown(std::uint32_t keysym, unsigned int state)
{
    if (keysym == kBackSpace)
        return Outcome::cleared();
    if (keysym == kEscape)
        return Outcome::cancelled();
    if (keysym == kDelete && (state & kAnyModifier) == 0)
        return Outcome::cleared();
    m_detectors.clear(); // a key between two modifier taps forgets the first
    const auto chord = KeyChord::fromX(keysym, state);
    if (!chord || chord->displayKey.isEmpty())
        return Outcome::rejected();
    if ((chord->modifiers & (kCarbonControl | kCarbonOption | kCarbonCommand)) == 0)
        return Outcome::rejected();
    return Outcome::recorded(ShortcutBinding::makeChord(*chord));
}

std::optional<ShortcutRecording::Outcome> ShortcutRecording::handleFlagsChanged(ModifierKey key, bool isDown,
                                                                                KeyModifiers held, double timestamp)
{
    const KeyModifiers holding = held.without(modifierBit(key));
    auto it = m_detectors.find(key);
    if (it == m_detectors.end())
        it = m_detectors.insert(key, DoubleTapDetector(m_window));
    if (it->registerPress(isDown, timestamp)) {
        m_detectors.clear();
        return Outcome::recorded(ShortcutBinding::makeDoubleTap(key, holding));
    }
    if (isDown) {
        for (auto other = m_detectors.begin(); other != m_detectors.end(); ++other)
            if (other.key() != key)
                other->firstPress.reset(); // taps of two different keys never pair
    }
    m_lastHeld = held;
    return std::nullopt;
}

} // namespace input
