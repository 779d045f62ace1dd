#include "input/KeyChord.h"

#include <QHash>
#include <QStringList>

#include <array>

namespace input {

namespace {

// X modifier bits (X.h), kept here so no header of ours pulls in Xlib.
constexpr unsigned int kXShift = 1u << 0;
constexpr unsigned int kXControl = 1u << 2;
constexpr unsigned int kXMod1 = 1u << 3;
constexpr unsigned int kXMod4 = 1u << 6;

struct ModifierInfo {
    ModifierKey key;
    const char* raw;
    std::uint32_t keyCode;
    KeyModifiers bit;
    const char* name;
    std::uint32_t keysym;
};

const std::array<ModifierInfo, 9> kModifierKeys{{
    {ModifierKey::leftShift, "leftShift", 56, KeyModifiers(KeyModifiers::Shift), "Left Shift", 0xffe1},
    {ModifierKey::rightShift, "rightShift", 60, KeyModifiers(KeyModifiers::Shift), "Right Shift", 0xffe2},
    {ModifierKey::leftControl, "leftControl", 59, KeyModifiers(KeyModifiers::Control), "Left Ctrl", 0xffe3},
    {ModifierKey::rightControl, "rightControl", 62, KeyModifiers(KeyModifiers::Control), "Right Ctrl", 0xffe4},
    {ModifierKey::leftOption, "leftOption", 58, KeyModifiers(KeyModifiers::Option), "Left Alt", 0xffe9},
    {ModifierKey::rightOption, "rightOption", 61, KeyModifiers(KeyModifiers::Option), "Right Alt", 0xffea},
    {ModifierKey::leftCommand, "leftCommand", 55, KeyModifiers(KeyModifiers::Command), "Left Super", 0xffeb},
    {ModifierKey::rightCommand, "rightCommand", 54, KeyModifiers(KeyModifiers::Command), "Right Super", 0xffec},
    {ModifierKey::function, "function", 63, KeyModifiers(), "Fn", 0},
}};

const ModifierInfo& info(ModifierKey key)
{
    return kModifierKeys[static_cast<std::size_t>(key)];
}

// Stored key code -> X keysym (level 0). Letters and punctuation of the ANSI layout,
// digits, editing and function keys, arrows, the keypad and the modifier keys.
struct CodeSym {
    std::uint32_t code;
    std::uint32_t keysym;
};
constexpr CodeSym kKeyCodes[] = {
    {0, 'a'}, {1, 's'}, {2, 'd'}, {3, 'f'}, {4, 'h'}, {5, 'g'}, {6, 'z'}, {7, 'x'}, {8, 'c'},
    {9, 'v'}, {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'}, {15, 'r'}, {16, 'y'}, {17, 't'},
    {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {22, '6'}, {23, '5'}, {24, '='}, {25, '9'},
    {26, '7'}, {27, '-'}, {28, '8'}, {29, '0'}, {30, ']'}, {31, 'o'}, {32, 'u'}, {33, '['},
    {34, 'i'}, {35, 'p'}, {36, 0xff0d}, {37, 'l'}, {38, 'j'}, {39, '\''}, {40, 'k'},
    {41, ';'}, {42, '\\'}, {43, ','}, {44, '/'}, {45, 'n'}, {46, 'm'}, {47, '.'},
    {48, 0xff09}, {49, ' '}, {50, '`'}, {51, 0xff08}, {53, 0xff1b},
    {54, 0xffec}, {55, 0xffeb}, {56, 0xffe1}, {57, 0xffe5}, {58, 0xffe9}, {59, 0xffe3},
    {60, 0xffe2}, {61, 0xffea}, {62, 0xffe4},
    {65, 0xffae}, {67, 0xffaa}, {69, 0xffab}, {75, 0xffaf}, {76, 0xff8d}, {78, 0xffad},
    {81, 0xffbd}, {82, 0xffb0}, {83, 0xffb1}, {84, 0xffb2}, {85, 0xffb3}, {86, 0xffb4},
    {87, 0xffb5}, {88, 0xffb6}, {89, 0xffb7}, {91, 0xffb8}, {92, 0xffb9},
    {122, 0xffbe}, {120, 0xffbf}, {99, 0xffc0}, {118, 0xffc1}, {96, 0xffc2}, {97, 0xffc3},
    {98, 0xffc4}, {100, 0xffc5}, {101, 0xffc6}, {109, 0xffc7}, {103, 0xffc8}, {111, 0xffc9},
    {105, 0xffca}, {107, 0xffcb}, {113, 0xffcc}, {114, 0xff63},
    {115, 0xff50}, {116, 0xff55}, {117, 0xffff}, {119, 0xff57}, {121, 0xff56},
    {123, 0xff51}, {124, 0xff53}, {125, 0xff54}, {126, 0xff52},
};

struct Named {
    std::uint32_t code;
    const char16_t* display;
    char16_t equivalent;
};
constexpr Named kNamedKeys[] = {
    {36, u"↩", 0x000D}, {48, u"⇥", 0x0009}, {49, u"Space", 0x0020}, {51, u"⌫", 0x0008},
    {76, u"⌅", 0x0003},
    {122, u"F1", 0xF704}, {120, u"F2", 0xF705}, {99, u"F3", 0xF706}, {118, u"F4", 0xF707},
    {96, u"F5", 0xF708}, {97, u"F6", 0xF709}, {98, u"F7", 0xF70A}, {100, u"F8", 0xF70B},
    {101, u"F9", 0xF70C}, {109, u"F10", 0xF70D}, {103, u"F11", 0xF70E}, {111, u"F12", 0xF70F},
    {115, u"↖", 0xF729}, {116, u"⇞", 0xF72C}, {117, u"⌦", 0x007F}, {119, u"↘", 0xF72B},
    {121, u"⇟", 0xF72D},
};

// The character a keypad key types, for the chord's display.
QChar keypadCharacter(std::uint32_t keysym)
{
    if (keysym >= 0xffb0 && keysym <= 0xffb9)
        return QChar(u'0' + char16_t(keysym - 0xffb0));
    switch (keysym) {
    case 0xffaa: return QChar(u'*');
    case 0xffab: return QChar(u'+');
    case 0xffad: return QChar(u'-');
    case 0xffae: return QChar(u'.');
    case 0xffaf: return QChar(u'/');
    case 0xffbd: return QChar(u'=');
    default: return QChar();
    }
}

} // namespace

KeyModifiers KeyModifiers::fromCarbonMask(std::uint32_t mask)
{
    std::uint8_t raw = 0;
    if (mask & kCarbonControl) raw |= Control;
    if (mask & kCarbonOption) raw |= Option;
    if (mask & kCarbonShift) raw |= Shift;
    if (mask & kCarbonCommand) raw |= Command;
    return KeyModifiers(raw);
}

KeyModifiers KeyModifiers::fromXState(unsigned int state)
{
    std::uint8_t raw = 0;
    if (state & kXControl) raw |= Control;
    if (state & kXMod1) raw |= Option;
    if (state & kXShift) raw |= Shift;
    if (state & kXMod4) raw |= Command;
    return KeyModifiers(raw);
}

QString KeyModifiers::names() const
{
    QStringList names;
    if (contains(Control)) names << QStringLiteral("Ctrl");
    if (contains(Option)) names << QStringLiteral("Alt");
    if (contains(Shift)) names << QStringLiteral("Shift");
    if (contains(Command)) names << QStringLiteral("Super");
    return names.join(u'+');
}

std::uint32_t KeyModifiers::carbonMask() const
{
    std::uint32_t mask = 0;
    if (contains(Control)) mask |= kCarbonControl;
    if (contains(Option)) mask |= kCarbonOption;
    if (contains(Shift)) mask |= kCarbonShift;
    if (contains(Command)) mask |= kCarbonCommand;
    return mask;
}

unsigned int KeyModifiers::xMask() const
{
    unsigned int mask = 0;
    if (contains(Control)) mask |= kXControl;
    if (contains(Option)) mask |= kXMod1;
    if (contains(Shift)) mask |= kXShift;
    if (contains(Command)) mask |= kXMod4;
    return mask;
}

QString rawValue(ModifierKey key) { return QString::fromLatin1(info(key).raw); }

std::optional<ModifierKey> modifierKeyFromRawValue(const QString& raw)
{
    for (const auto& entry : kModifierKeys)
        if (raw == QLatin1String(entry.raw))
            return entry.key;
    return std::nullopt;
}

std::uint32_t keyCode(ModifierKey key) { return info(key).keyCode; }

std::optional<ModifierKey> modifierKeyFromKeyCode(std::uint32_t code)
{
    for (const auto& entry : kModifierKeys)
        if (entry.keyCode == code)
            return entry.key;
    return std::nullopt;
}

KeyModifiers modifierBit(ModifierKey key) { return info(key).bit; }
QString displayName(ModifierKey key) { return QString::fromLatin1(info(key).name); }
std::uint32_t keysym(ModifierKey key) { return info(key).keysym; }

std::optional<ModifierKey> modifierKeyFromKeysym(std::uint32_t sym)
{
    if (sym == 0)
        return std::nullopt;
    for (const auto& entry : kModifierKeys)
        if (entry.keysym == sym)
            return entry.key;
    return std::nullopt;
}

std::uint32_t keysymForKeyCode(std::uint32_t code)
{
    for (const auto& entry : kKeyCodes)
        if (entry.code == code)
            return entry.keysym;
    return 0;
}

std::optional<std::uint32_t> keyCodeForKeysym(std::uint32_t sym)
{
    if (sym >= 'A' && sym <= 'Z')
        sym += 'a' - 'A';
    for (const auto& entry : kKeyCodes)
        if (entry.keysym == sym)
            return entry.code;
    return std::nullopt;
}

KeyChord KeyChord::arrow(Arrow arrow)
{
    switch (arrow) {
    case Arrow::Left: return {123, kDefaultChordMask, QStringLiteral("←"), QString(QChar(0xF702))};
    case Arrow::Right: return {124, kDefaultChordMask, QStringLiteral("→"), QString(QChar(0xF703))};
    case Arrow::Up: return {126, kDefaultChordMask, QStringLiteral("↑"), QString(QChar(0xF700))};
    case Arrow::Down: return {125, kDefaultChordMask, QStringLiteral("↓"), QString(QChar(0xF701))};
    }
    return {};
}

KeyChord KeyChord::spaceNumber(int n)
{
    static constexpr std::uint32_t codes[] = {18, 19, 20, 21, 23, 22, 26, 28, 25, 29};
    if (n < 1 || n > 10)
        return {};
    const QString digit = n == 10 ? QStringLiteral("0") : QString::number(n);
    return {codes[n - 1], kDefaultChordMask, digit, digit};
}

std::optional<std::pair<QString, QString>> KeyChord::namedKey(std::uint32_t code)
{
    for (const auto& entry : kNamedKeys)
        if (entry.code == code)
            return std::pair{QString::fromUtf16(entry.display), QString(QChar(entry.equivalent))};
    return std::nullopt;
}

std::optional<KeyChord> KeyChord::fromKeyPress(std::uint32_t code, KeyModifiers modifiers,
                                                std::optional<Arrow> arrowKey, const QString& characters)
{
    KeyChord chord;
    chord.keyCode = code;
    chord.modifiers = modifiers.carbonMask();
    if (arrowKey) {
        const KeyChord glyphs = arrow(*arrowKey);
        chord.displayKey = glyphs.displayKey;
        chord.keyEquivalent = glyphs.keyEquivalent;
        return chord;
    }
    if (const auto named = namedKey(code)) {
        chord.displayKey = named->first;
        chord.keyEquivalent = named->second;
        return chord;
    }
    if (characters.isEmpty())
        return std::nullopt;
    const QChar c = characters.front();
    if (!(c.isLetterOrNumber() || c.isPunct() || c.isSymbol()))
        return std::nullopt;
    chord.displayKey = QString(c).toUpper();
    chord.keyEquivalent = QString(c).toLower();
    return chord;
}

std::optional<KeyChord> KeyChord::fromX(std::uint32_t sym, unsigned int state)
{
    const auto code = keyCodeForKeysym(sym);
    if (!code)
        return std::nullopt;
    std::optional<Arrow> arrowKey;
    switch (*code) {
    case 123: arrowKey = Arrow::Left; break;
    case 124: arrowKey = Arrow::Right; break;
    case 125: arrowKey = Arrow::Down; break;
    case 126: arrowKey = Arrow::Up; break;
    default: break;
    }
    QString characters;
    const std::uint32_t level0 = keysymForKeyCode(*code);
    if (level0 >= 0x20 && level0 < 0x7f)
        characters = QChar(char16_t(level0));
    else if (const QChar c = keypadCharacter(level0); !c.isNull())
        characters = c;
    return fromKeyPress(*code, KeyModifiers::fromXState(state), arrowKey, characters);
}

QString KeyChord::keyTitle(const QString& displayKey)
{
    // The stored display keys keep the glyphs bindings were saved with; the keys a
    // PC keyboard labels with words are named by those words.
    static const QHash<QString, QString> words{
        {QStringLiteral("⇥"), QStringLiteral("Tab")},        {QStringLiteral("⌫"), QStringLiteral("Backspace")},
        {QStringLiteral("⌅"), QStringLiteral("Enter")},      {QStringLiteral("⌦"), QStringLiteral("Delete")},
        {QStringLiteral("↖"), QStringLiteral("Home")},       {QStringLiteral("↘"), QStringLiteral("End")},
        {QStringLiteral("⇞"), QStringLiteral("Page Up")},    {QStringLiteral("⇟"), QStringLiteral("Page Down")},
    };
    return words.value(displayKey, displayKey);
}

QString KeyChord::text() const
{
    const QString held = KeyModifiers::fromCarbonMask(modifiers).names();
    const QString key = keyTitle(displayKey);
    return held.isEmpty() ? key : held + u'+' + key;
}

} // namespace input
