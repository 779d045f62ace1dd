#include "input/ShortcutBinding.h"

#include <QJsonValue>

namespace input {

namespace {

const QString kKind = QStringLiteral("kind");
const QString kChord = QStringLiteral("chord");
const QString kKey = QStringLiteral("key");
const QString kHolding = QStringLiteral("holding");

const char* const kCommandRaw[kShortcutCommandCount] = {
    "spaceLeft", "spaceRight", "space1", "space2", "space3", "space4", "space5", "space6",
    "space7", "space8", "space9", "space10", "lastSpace", "capture", "toggleWorkspace",
};

// A JSON number that is a whole value in range, as an unsigned integer.
std::optional<std::uint32_t> unsignedMember(const QJsonObject& object, const QString& name)
{
    const QJsonValue value = object.value(name);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 0 || number > 4294967295.0 || number != double(std::uint32_t(number)))
        return std::nullopt;
    return std::uint32_t(number);
}

} // namespace

QString ShortcutBinding::title() const
{
    switch (kind) {
    case Kind::chord:
        return chord.text();
    case Kind::doubleTap: {
        QString text;
        if (!holding.isEmpty())
            text = holding.names() + QStringLiteral(" + ");
        const QString name = displayName(key);
        return text + name + QStringLiteral(" + ") + name;
    }
    case Kind::off:
        break;
    }
    return QStringLiteral("Off");
}

bool operator==(const ShortcutBinding& a, const ShortcutBinding& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case ShortcutBinding::Kind::chord: return a.chord == b.chord;
    case ShortcutBinding::Kind::doubleTap: return a.key == b.key && a.holding == b.holding;
    case ShortcutBinding::Kind::off: return true;
    }
    return false;
}

QJsonObject chordToJson(const KeyChord& chord)
{
    return QJsonObject{
        {QStringLiteral("keyCode"), double(chord.keyCode)},
        {QStringLiteral("modifiers"), double(chord.modifiers)},
        {QStringLiteral("displayKey"), chord.displayKey},
        {QStringLiteral("keyEquivalent"), chord.keyEquivalent},
    };
}

std::optional<KeyChord> chordFromJson(const QJsonObject& object)
{
    const auto code = unsignedMember(object, QStringLiteral("keyCode"));
    const auto mask = unsignedMember(object, QStringLiteral("modifiers"));
    const QJsonValue display = object.value(QStringLiteral("displayKey"));
    const QJsonValue equivalent = object.value(QStringLiteral("keyEquivalent"));
    if (!code || !mask || !display.isString() || !equivalent.isString())
        return std::nullopt;
    return KeyChord{*code, *mask, display.toString(), equivalent.toString()};
}

QJsonObject ShortcutBinding::toJson() const
{
    QJsonObject object;
    switch (kind) {
    case Kind::chord:
        object.insert(kKind, QStringLiteral("chord"));
        object.insert(kChord, chordToJson(chord));
        break;
    case Kind::doubleTap:
        object.insert(kKind, QStringLiteral("doubleTap"));
        object.insert(kKey, rawValue(key));
        if (!holding.isEmpty())
            object.insert(kHolding, int(holding.rawValue()));
        break;
    case Kind::off:
        object.insert(kKind, QStringLiteral("off"));
        break;
    }
    return object;
}

std::optional<ShortcutBinding> ShortcutBinding::fromJson(const QJsonObject& object)
{
    const QString kind = object.value(kKind).toString();
    if (kind == QLatin1String("off"))
        return off();
    if (kind == QLatin1String("chord")) {
        const QJsonValue value = object.value(kChord);
        if (!value.isObject())
            return std::nullopt;
        const auto chord = chordFromJson(value.toObject());
        if (!chord)
            return std::nullopt;
        return makeChord(*chord);
    }
    if (kind == QLatin1String("doubleTap")) {
        const auto key = modifierKeyFromRawValue(object.value(kKey).toString());
        if (!key)
            return std::nullopt;
        KeyModifiers holding;
        if (object.contains(kHolding)) {
            const auto raw = unsignedMember(object, kHolding);
            if (!raw || *raw > 0xff)
                return std::nullopt;
            holding = KeyModifiers(std::uint8_t(*raw));
        }
        return makeDoubleTap(*key, holding);
    }
    return std::nullopt;
}

QList<ShortcutCommand> allShortcutCommands()
{
    QList<ShortcutCommand> all;
    for (int i = 0; i < kShortcutCommandCount; ++i)
        all.append(static_cast<ShortcutCommand>(i));
    return all;
}

QString rawValue(ShortcutCommand command)
{
    return QString::fromLatin1(kCommandRaw[static_cast<int>(command)]);
}

std::optional<ShortcutCommand> shortcutCommandFromRawValue(const QString& raw)
{
    for (int i = 0; i < kShortcutCommandCount; ++i)
        if (raw == QLatin1String(kCommandRaw[i]))
            return static_cast<ShortcutCommand>(i);
    return std::nullopt;
}

std::optional<int> spaceNumber(ShortcutCommand command)
{
    const int index = static_cast<int>(command);
    if (index >= static_cast<int>(ShortcutCommand::space1) && index <= static_cast<int>(ShortcutCommand::space10))
        return index - static_cast<int>(ShortcutCommand::space1) + 1;
    return std::nullopt;
}

std::optional<ShortcutCommand> commandForSpaceNumber(int n)
{
    if (n < 1 || n > 10)
        return std::nullopt;
    return static_cast<ShortcutCommand>(static_cast<int>(ShortcutCommand::space1) + n - 1);
}

QString title(ShortcutCommand command)
{
    if (const auto n = spaceNumber(command))
        return QStringLiteral("Switch to Space ") + QString::number(*n);
    switch (command) {
    case ShortcutCommand::spaceLeft: return QStringLiteral("Switch to the Space on the left");
    case ShortcutCommand::spaceRight: return QStringLiteral("Switch to the Space on the right");
    case ShortcutCommand::lastSpace: return QStringLiteral("Switch to the last used Space");
    case ShortcutCommand::capture: return QStringLiteral("Capture the selected text");
    case ShortcutCommand::toggleWorkspace: return QStringLiteral("Show or hide the workspace");
    default: return {};
    }
}

ShortcutFeature feature(ShortcutCommand command)
{
    switch (command) {
    case ShortcutCommand::capture: return ShortcutFeature::capture;
    case ShortcutCommand::toggleWorkspace: return ShortcutFeature::workspace;
    default: return ShortcutFeature::spaces;
    }
}

ShortcutBinding defaultBinding(ShortcutCommand command)
{
    if (const auto n = spaceNumber(command))
        return ShortcutBinding::makeChord(KeyChord::spaceNumber(*n));
    switch (command) {
    case ShortcutCommand::spaceLeft: return ShortcutBinding::makeChord(KeyChord::arrow(KeyChord::Arrow::Left));
    case ShortcutCommand::spaceRight: return ShortcutBinding::makeChord(KeyChord::arrow(KeyChord::Arrow::Right));
    case ShortcutCommand::lastSpace:
        // Return, shown as "↩". Not the keypad plus key: with Ctrl and Alt held, the standard
        // X keymap gives that key the server's own action (the next video mode), and the
        // server takes the press before any client's grab sees it.
        return ShortcutBinding::makeChord({36, kDefaultChordMask, QStringLiteral("↩"), QStringLiteral("\r")});
    case ShortcutCommand::capture: return ShortcutBinding::makeDoubleTap(ModifierKey::leftShift);
    case ShortcutCommand::toggleWorkspace: return ShortcutBinding::makeDoubleTap(ModifierKey::rightShift);
    default: return ShortcutBinding::off();
    }
}

QString rawValue(ShortcutFeature feature)
{
    switch (feature) {
    case ShortcutFeature::spaces: return QStringLiteral("spaces");
    case ShortcutFeature::capture: return QStringLiteral("capture");
    case ShortcutFeature::workspace: return QStringLiteral("workspace");
    }
    return {};
}

QString title(ShortcutFeature feature)
{
    switch (feature) {
    case ShortcutFeature::spaces: return QStringLiteral("Spaces");
    case ShortcutFeature::capture: return QStringLiteral("Capture");
    case ShortcutFeature::workspace: return QStringLiteral("Workspace");
    }
    return {};
}

QList<ShortcutCommand> commands(ShortcutFeature f)
{
    QList<ShortcutCommand> result;
    for (const ShortcutCommand command : allShortcutCommands())
        if (feature(command) == f)
            result.append(command);
    return result;
}

} // namespace input
