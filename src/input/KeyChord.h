#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace input {

// A set of the four chord modifiers. The raw value (control 1, option 2, shift 4,
// command 8) is what stored bindings hold; the "Carbon" mask is the modifier word stored
// in a chord. On X11: control = Ctrl, option = Alt (Mod1), shift = Shift,
// command = Super (Mod4).
class KeyModifiers {
public:
    enum Member : std::uint8_t { Control = 1, Option = 2, Shift = 4, Command = 8 };

    constexpr KeyModifiers() = default;
    constexpr explicit KeyModifiers(std::uint8_t raw) : m_raw(raw) {}

    static KeyModifiers fromCarbonMask(std::uint32_t mask);
    // From an X modifier state (ShiftMask 1, ControlMask 4, Mod1Mask 8, Mod4Mask 64);
    // Lock, NumLock and every other bit are ignored.
    static KeyModifiers fromXState(unsigned int state);

    constexpr std::uint8_t rawValue() const { return m_raw; }
    constexpr bool isEmpty() const { return m_raw == 0; }
    constexpr bool contains(Member m) const { return (m_raw & m) != 0; }
    constexpr bool contains(KeyModifiers other) const { return (m_raw & other.m_raw) == other.m_raw; }
    constexpr KeyModifiers with(Member m) const { return KeyModifiers(std::uint8_t(m_raw | m)); }
    constexpr KeyModifiers without(KeyModifiers other) const { return KeyModifiers(std::uint8_t(m_raw & ~other.m_raw)); }

    // The held keys' names in "Ctrl+Alt+Shift+Super" order, joined by "+"; empty when none.
    QString names() const;
    std::uint32_t carbonMask() const;
    unsigned int xMask() const;

    friend constexpr bool operator==(KeyModifiers, KeyModifiers) = default;

private:
    std::uint8_t m_raw = 0;
};

constexpr std::uint32_t kCarbonControl = 0x1000;
constexpr std::uint32_t kCarbonOption = 0x800;
constexpr std::uint32_t kCarbonShift = 0x200;
constexpr std::uint32_t kCarbonCommand = 0x100;
// Control, option and command: the mask of every built-in chord.
constexpr std::uint32_t kDefaultChordMask = 0x1900;

// One physical modifier key.
enum class ModifierKey {
    leftShift,
    rightShift,
    leftControl,
    rightControl,
    leftOption,
    rightOption,
    leftCommand,
    rightCommand,
    function,
};
constexpr ModifierKey kAllModifierKeys[] = {
    ModifierKey::leftShift,   ModifierKey::rightShift,   ModifierKey::leftControl,
    ModifierKey::rightControl, ModifierKey::leftOption,  ModifierKey::rightOption,
    ModifierKey::leftCommand, ModifierKey::rightCommand, ModifierKey::function,
};

QString rawValue(ModifierKey key);
std::optional<ModifierKey> modifierKeyFromRawValue(const QString& raw);
// The stored key code of the key (56 Left Shift … 63 Fn); 57 (Caps Lock) is none.
std::uint32_t keyCode(ModifierKey key);
std::optional<ModifierKey> modifierKeyFromKeyCode(std::uint32_t keyCode);
// The modifier the key belongs to; empty for Fn.
KeyModifiers modifierBit(ModifierKey key);
QString displayName(ModifierKey key);
// The X keysym of the key (Shift_L, Control_R, Alt_L, Super_R, …); 0 for Fn, which
// X keyboards do not report.
std::uint32_t keysym(ModifierKey key);
std::optional<ModifierKey> modifierKeyFromKeysym(std::uint32_t keysym);

// A hot-key chord. keyCode is the stored virtual key code, modifiers the stored mask.
struct KeyChord {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    QString displayKey;
    QString keyEquivalent;

    enum class Arrow { Left, Right, Up, Down };
    static KeyChord arrow(Arrow arrow);
    // n in 1…10 (10 is the digit key 0).
    static KeyChord spaceNumber(int n);
    // Return, Tab, Space, Delete, keypad Enter, F1…F12, Home, Page Up, Forward Delete,
    // End, Page Down: (displayKey, keyEquivalent).
    static std::optional<std::pair<QString, QString>> namedKey(std::uint32_t keyCode);

    // A chord from a key press: keyCode and modifiers as stored, the arrow when the key
    // is one, and the character the key types without modifiers. None for a key with
    // no usable character.
    static std::optional<KeyChord> fromKeyPress(std::uint32_t keyCode, KeyModifiers modifiers,
                                                std::optional<Arrow> arrow, const QString& characters);
    // The same from an X key press: its keysym (level 0, as typed without modifiers)
    // and modifier state. None for a key outside the stored key-code table.
    static std::optional<KeyChord> fromX(std::uint32_t keysym, unsigned int state);

    // The chord's title: the modifiers' names, then the key, joined by "+": "Ctrl+Alt+Super+←".
    QString text() const;
    // The name of a stored display key: the glyph itself, or the word a PC keyboard
    // prints for it ("⌫" is "Backspace").
    static QString keyTitle(const QString& displayKey);

    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// The X keysym of a stored key code (0 when the code has none) and back.
std::uint32_t keysymForKeyCode(std::uint32_t keyCode);
std::optional<std::uint32_t> keyCodeForKeysym(std::uint32_t keysym);

} // namespace input
