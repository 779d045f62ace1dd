#pragma once

#include "input/KeyChord.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace input {

// A chord, a double tap of one modifier key while exactly `holding` is held, or off.
struct ShortcutBinding {
    enum class Kind { chord, doubleTap, off };

    Kind kind = Kind::off;
    KeyChord chord;                              // chord only
    ModifierKey key = ModifierKey::leftShift;    // doubleTap only
    KeyModifiers holding;                        // doubleTap only

    static ShortcutBinding makeChord(const KeyChord& chord) { return {Kind::chord, chord, {}, {}}; }
    static ShortcutBinding makeDoubleTap(ModifierKey key, KeyModifiers holding = {})
    {
        return {Kind::doubleTap, {}, key, holding};
    }
    static ShortcutBinding off() { return {}; }

    bool isChord() const { return kind == Kind::chord; }
    bool isDoubleTap() const { return kind == Kind::doubleTap; }
    bool isOff() const { return kind == Kind::off; }

    // "Ctrl+Alt+Super+1", "Super + Right Alt + Right Alt", "Off".
    QString title() const;

    // {"kind": "chord"|"doubleTap"|"off", "chord": {...} | "key": raw, "holding": n (when not 0)}
    QJsonObject toJson() const;
    // None when "kind" is missing or unknown, a chord lacks a member, or a double tap
    // names no modifier key. Members that do not belong to the kind are ignored.
    static std::optional<ShortcutBinding> fromJson(const QJsonObject& object);

    friend bool operator==(const ShortcutBinding& a, const ShortcutBinding& b);
};

QJsonObject chordToJson(const KeyChord& chord);
std::optional<KeyChord> chordFromJson(const QJsonObject& object);

// The bindable commands, in their fixed order.
enum class ShortcutCommand {
    spaceLeft,
    spaceRight,
    space1,
    space2,
    space3,
    space4,
    space5,
    space6,
    space7,
    space8,
    space9,
    space10,
    lastSpace,
    capture,
    toggleWorkspace,
};
constexpr int kShortcutCommandCount = 15;

enum class ShortcutFeature { spaces, capture, workspace };

QList<ShortcutCommand> allShortcutCommands();

QString rawValue(ShortcutCommand command);
std::optional<ShortcutCommand> shortcutCommandFromRawValue(const QString& raw);
QString title(ShortcutCommand command);
ShortcutFeature feature(ShortcutCommand command);
ShortcutBinding defaultBinding(ShortcutCommand command);
// 1…10 for space1 … space10.
std::optional<int> spaceNumber(ShortcutCommand command);
std::optional<ShortcutCommand> commandForSpaceNumber(int n);

QString rawValue(ShortcutFeature feature);
// "Spaces", "Capture", "Workspace".
QString title(ShortcutFeature feature);
QList<ShortcutCommand> commands(ShortcutFeature feature);

} // namespace input
