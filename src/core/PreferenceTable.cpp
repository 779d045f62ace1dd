#include "core/PreferenceTable.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include <cmath>

namespace {

using Key = PreferenceKey;
using Rule = ReadingRule;
using Owner = PreferenceOwner;

QVariantList strings(std::initializer_list<const char*> values)
{
    QVariantList list;
    for (const char* value : values)
        list.append(QString::fromLatin1(value));
    return list;
}

std::vector<PreferenceEntry> makeEntries()
{
    constexpr auto Bool = QMetaType::Bool;
    constexpr auto String = QMetaType::QString;
    constexpr auto Double = QMetaType::Double;
    auto text = [](const char* value) { return QVariant(QString::fromLatin1(value)); };
    const QVariantList kSounds = strings({"none", "tink", "pop", "bottle", "purr", "morse"});
    // clang-format off
    std::vector<PreferenceEntry> entries{
        {Key::HasLaunchedBefore, "hasLaunchedBefore", Bool, Rule::PlatformBool, false, {}, Owner::Preferences},
        {Key::HiddenProviders, "hiddenProviders", QMetaType::QStringList, Rule::StringList, QStringList{}, {}, Owner::Preferences},
        {Key::LastSeenVersion, "lastSeenVersion", String, Rule::String, {}, {}, Owner::Preferences},
        {Key::NotchVisibility, "notchVisibility", String, Rule::RawValue, text("onHover"),
         strings({"alwaysShow", "onHover", "hidden"}), Owner::Preferences, true},
        {Key::NotchEdge, "notchEdge", String, Rule::RawValue, text("right"), strings({"right", "left", "top", "bottom"}),
         Owner::Preferences, true},
        {Key::AppPresence, "appPresence", String, Rule::RawValue, text("dock"), strings({"dock", "menuBar", "both", "hidden"}),
         Owner::Preferences, true},
        {Key::WorkspaceEnabled, "workspace.enabled", Bool, Rule::StrictBool, true, {}, Owner::Preferences, true},
        {Key::MarkDoneOnCopy, "workspace.markDoneOnCopy", Bool, Rule::PlatformBool, false, {}, Owner::Preferences, true},
        {Key::SendDelivery, "workspace.sendDelivery", String, Rule::RawValue, text("paste"),
         strings({"copy", "paste", "pasteAndSend"}), Owner::Preferences, true},
        {Key::CaptureEnabled, "capture.enabled", Bool, Rule::PlatformBool, false, {}, Owner::Preferences, true},
        {Key::CaptureClipboardFallback, "capture.clipboardFallback", Bool, Rule::StrictBool, true, {}, Owner::Preferences, true},
        {Key::CaptureSound, "capture.sound", String, Rule::RawValue, text("pop"), kSounds, Owner::Preferences, true},
        {Key::NewNoteSound, "workspace.newNoteSound", String, Rule::RawValue, text("none"), kSounds, Owner::Preferences, true},
        {Key::SpacesEnabled, "spaces.enabled", Bool, Rule::PlatformBool, false, {}, Owner::Preferences, true},
        {Key::SpacesAnnounce, "spaces.announce", Bool, Rule::StrictBool, true, {}, Owner::Preferences, true},
        {Key::AgentsAnnounceTurns, "agents.announceTurns", Bool, Rule::StrictBool, true, {}, Owner::Preferences, true},
        {Key::AgentsTurnSound, "agents.turnSound", String, Rule::RawValue, text("purr"), kSounds, Owner::Preferences, true},
        {Key::SpacesSwipeOverride, "spaces.swipeOverride", Bool, Rule::PlatformBool, false, {}, Owner::Preferences, true},
        // 40 normal, 50 fast, 60 faster, 80 fastest, 2000 instant.
        {Key::SpacesSpeed, "spaces.speed", Double, Rule::NumberIn, 2000.0, {40.0, 50.0, 60.0, 80.0, 2000.0},
         Owner::Preferences, true},
        {Key::SpacesOverlayDetection, "spaces.overlayDetection", Bool, Rule::StrictBool, true, {}, Owner::Preferences, true},
        {Key::SpacesMenuBarNumber, "spaces.menuBarNumber", Bool, Rule::PlatformBool, false, {}, Owner::Preferences, true},

        // A JSON object of command raw value -> binding; restored as an empty object.
        {Key::ShortcutOverrides, "shortcuts.overrides", QMetaType::QByteArray, Rule::Data, QByteArray(), {},
         Owner::Shortcuts, true},
        // Command raw values, sorted; restored by removing the key.
        {Key::ShortcutsDisabled, "shortcuts.disabled", QMetaType::QStringList, Rule::StringList, QStringList{}, {},
         Owner::Shortcuts, true},
        {Key::ShortcutsDoubleTapWindow, "shortcuts.doubleTapWindow", Double, Rule::PositiveNumber, 0.4, {},
         Owner::Shortcuts, true},

        {Key::WorkspaceDockedSize, "workspace.dockedSize", String, Rule::SizeText, QSizeF(360, 640), {},
         Owner::WorkspacePanel},
        {Key::WorkspaceCardSize, "workspace.cardSize", String, Rule::SizeText, QSizeF(29216.0 / 117.0, 500), {},
         Owner::WorkspacePanel},

        {Key::SettingsTab, "settingsTab", String, Rule::RawValue, text("usage"),
         strings({"usage", "integrations", "appearance", "workspace", "spaces", "shortcuts", "general"}),
         Owner::SettingsWindow},

        // A JSON array of the last good reading of each provider.
        {Key::LastGoodReadings, "lastGoodReadings", QMetaType::QByteArray, Rule::Data, QByteArray(), {},
         Owner::UsageArchive},
        // When a rate-limited provider may be asked again: Claude's under the bare key,
        // every other provider's under the key, a dot and its id.
        {Key::BackoffUntil, "backoffUntil", QMetaType::QDateTime, Rule::Date, {}, {}, Owner::UsageArchive, false,
         "backoffUntil.%1"},

        // Set when a web-session site's sign-in window opens, cleared when it signs out;
        // signing out is the only way back, so restoring the defaults leaves it alone.
        {Key::WebSessionSignedIn, {}, Bool, Rule::PlatformBool, false, {}, Owner::WebSession, false, "%1.signedIn"},
    };
    // clang-format on
    return entries;
}

bool isString(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A number, or the number in numeric text; none for anything else. A stored bool counts
// as a number only where withBool says so.
std::optional<double> numberOf(const QVariant& value, bool withBool)
{
    if (isNumber(value) || (withBool && value.typeId() == QMetaType::Bool))
        return value.toDouble();
    if (isString(value))
        return value.toString().trimmed().toDouble();
    return std::nullopt;
}

std::optional<QStringList> stringList(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList list;
    for (const QVariant& item : value.toList()) {
        if (!isString(item))
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

std::optional<QSizeF> positiveSize(const QVariant& value)
{
    if (!isString(value))
        return std::nullopt;
    const std::optional<QSizeF> size = PreferenceTable::parseSize(value.toString());
    if (!size || !(size->width() > 0) || !(size->height() > 0))
        return std::nullopt;
    return size;
}

QVariant qualified(const PreferenceEntry& entry, const QVariant& stored)
{
    switch (entry.rule) {
    case Rule::PlatformBool:
        return PreferenceTable::platformBool(stored);
    case Rule::StrictBool:
        return stored.typeId() == QMetaType::Bool ? stored : QVariant();
    case Rule::RawValue:
        return isString(stored) && entry.rawValues.contains(stored) ? stored : QVariant();
    case Rule::StringList:
        if (const auto list = stringList(stored))
            return *list;
        return {};
    case Rule::String:
        return isString(stored) ? stored : QVariant();
    case Rule::NumberIn: {
        const std::optional<double> number = numberOf(stored, true);
        return number && entry.rawValues.contains(QVariant(*number)) ? QVariant(*number) : QVariant();
    }
    case Rule::PositiveNumber: {
        const std::optional<double> number = numberOf(stored, false);
        return number && std::isfinite(*number) && *number > 0 ? QVariant(*number) : QVariant();
    }
    case Rule::SizeText:
        if (const auto size = positiveSize(stored))
            return *size;
        return {};
    case Rule::Data:
        return stored.typeId() == QMetaType::QByteArray ? stored : QVariant();
    case Rule::Date:
        return stored.typeId() == QMetaType::QDateTime && stored.toDateTime().isValid() ? stored : QVariant();
    }
    return {};
}

// The type a read value has under each rule.
int valueType(ReadingRule rule)
{
    switch (rule) {
    case Rule::PlatformBool:
    case Rule::StrictBool:
        return QMetaType::Bool;
    case Rule::RawValue:
    case Rule::String:
        return QMetaType::QString;
    case Rule::StringList:
        return QMetaType::QStringList;
    case Rule::NumberIn:
    case Rule::PositiveNumber:
        return QMetaType::Double;
    case Rule::SizeText:
        return QMetaType::QSizeF;
    case Rule::Data:
        return QMetaType::QByteArray;
    case Rule::Date:
        return QMetaType::QDateTime;
    }
    return QMetaType::UnknownType;
}

} // namespace

namespace PreferenceTable {

const std::vector<PreferenceEntry>& entries()
{
    static const std::vector<PreferenceEntry> table = makeEntries();
    return table;
}

const PreferenceEntry& entry(PreferenceKey key)
{
    return entries().at(size_t(key));
}

QString instanceKey(PreferenceKey key, const QString& instance)
{
    const PreferenceEntry& e = entry(key);
    Q_ASSERT(!e.instanceKey.isEmpty());
    return e.instanceKey.arg(instance);
}

QVariant interpret(const PreferenceEntry& entry, const QVariant& stored)
{
    const QVariant value = qualified(entry, stored);
    return value.isValid() ? value : entry.fallback;
}

QVariant read(const QSettings& defaults, PreferenceKey key, const QString& storedKey)
{
    const PreferenceEntry& e = entry(key);
    const QString& name = storedKey.isEmpty() ? e.key : storedKey;
    return name.isEmpty() ? e.fallback : interpret(e, defaults.value(name));
}

bool accepts(PreferenceKey key, const QVariant& value)
{
    const PreferenceEntry& e = entry(key);
    if (!value.isValid())
        return !e.fallback.isValid();  // only a setting whose default is none may be cleared
    if (value.typeId() != valueType(e.rule))
        return false;
    if (e.rule == Rule::RawValue || e.rule == Rule::NumberIn)
        return e.rawValues.contains(value);
    return true;
}

void write(QSettings& defaults, PreferenceKey key, const QVariant& value, const QString& storedKey)
{
    const PreferenceEntry& e = entry(key);
    const QString& name = storedKey.isEmpty() ? e.key : storedKey;
    if (name.isEmpty())
        return;
    if (!value.isValid()) {
        defaults.remove(name);
        return;
    }
    if (e.rule == Rule::SizeText) {
        defaults.setValue(name, sizeText(value.toSizeF()));
        return;
    }
    QVariant stored = value;
    stored.convert(QMetaType(e.storedAs));
    defaults.setValue(name, stored);
}

bool platformBool(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    if (isNumber(stored))
        return stored.toDouble() != 0;
    if (!isString(stored))
        return false;
    const QString text = stored.toString().trimmed();
    if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && number != 0;
}

QString sizeText(QSizeF size)
{
    return QStringLiteral("{%1, %2}").arg(size.width(), 0, 'g', 17).arg(size.height(), 0, 'g', 17);
}

std::optional<QSizeF> parseSize(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    QList<double> values;
    for (auto it = number.globalMatch(text); it.hasNext() && values.size() < 2;)
        values.append(it.next().captured(0).toDouble());
    if (values.size() < 2)
        return std::nullopt;
    return QSizeF(values.at(0), values.at(1));
}

} // namespace PreferenceTable
