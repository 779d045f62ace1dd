#pragma once

// Every key the application keeps in the user defaults, in one table: the key, how its
// value is stored, the rule it is read by, its default and who owns it. Reading, writing,
// restoring the defaults and the tests all go through this table, so a key's name, format
// and default are written down once.
//
// A stored value that does not qualify under its key's rule reads as the default; nothing
// is reported and nothing is rewritten.

#include <QMetaType>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class QSettings;

enum class PreferenceKey : quint8 {
    // Preferences, in the order its restore assigns them (the first three are not restored).
    HasLaunchedBefore,
    HiddenProviders,
    LastSeenVersion,
    NotchVisibility,
    NotchEdge,
    AppPresence,
    WorkspaceEnabled,
    MarkDoneOnCopy,
    SendDelivery,
    CaptureEnabled,
    CaptureClipboardFallback,
    CaptureSound,
    NewNoteSound,
    SpacesEnabled,
    SpacesAnnounce,
    AgentsAnnounceTurns,
    AgentsTurnSound,
    SpacesSwipeOverride,
    SpacesSpeed,
    SpacesOverlayDetection,
    SpacesMenuBarNumber,
    // The shortcut store.
    ShortcutOverrides,
    ShortcutsDisabled,
    ShortcutsDoubleTapWindow,
    // The workspace panel's remembered sizes.
    WorkspaceDockedSize,
    WorkspaceCardSize,
    // The settings window's open tab.
    SettingsTab,
    // The usage archive.
    LastGoodReadings,
    BackoffUntil,
    // A web-session site's signed-in flag, one per site.
    WebSessionSignedIn,
};

enum class ReadingRule : quint8 {
    PlatformBool,    // the platform's Boolean conversion: a bool; a non-zero number; "yes"/"true"
                     // (any case) or non-zero numeric text. Anything else, or absent: false
    StrictBool,      // a stored bool only
    RawValue,        // a string exactly (case-sensitively) one of the raw values
    StringList,      // an array holding only strings
    String,          // any string
    NumberIn,        // a number, or numeric text, exactly one of the raw values
    PositiveNumber,  // a number, or numeric text, finite and above zero
    SizeText,        // the text "{width, height}" with both numbers above zero
    Data,            // a data blob, decoded by its owner
    Date,            // a valid date
};

// The component that reads and writes a key (and restores it, where it is restored).
enum class PreferenceOwner : quint8 { Preferences, Shortcuts, WorkspacePanel, SettingsWindow, UsageArchive, WebSession };

struct PreferenceEntry {
    PreferenceKey id;
    QString key;               // empty for a family that has only instance keys
    QMetaType::Type storedAs;  // what a write puts in the user defaults
    ReadingRule rule;
    QVariant fallback;         // the default; invalid: none (the key is absent)
    QVariantList rawValues;    // RawValue, NumberIn: the accepted values
    PreferenceOwner owner;
    bool restored = false;     // put back to the default by the owner's restore action
    // A family of keys, one per instance (a provider, a site), all read and written by this
    // entry: the name with "%1" where the instance's id goes. Empty for a single key.
    QString instanceKey;
};

namespace PreferenceTable {

// Every entry, in PreferenceKey order.
const std::vector<PreferenceEntry>& entries();
const PreferenceEntry& entry(PreferenceKey key);
inline const QString& key(PreferenceKey key) { return entry(key).key; }

// The name of one instance's key in the entry's family (the entry must have one).
QString instanceKey(PreferenceKey key, const QString& instance);

// The value of a stored object under the entry's rule, or the entry's default. A read
// value has the entry's type: bool, QString, QStringList, double, QSizeF, QByteArray or
// QDateTime.
QVariant interpret(const PreferenceEntry& entry, const QVariant& stored);
// The key's value in the user defaults; storedKey names another key read by the same
// rule (an instance key, or a key given to the owner). A family without a key of its own
// reads its default without a storedKey, and a write without one does nothing.
QVariant read(const QSettings& defaults, PreferenceKey key, const QString& storedKey = {});
// Whether value may be assigned: of the entry's type and, for raw values, one of them.
bool accepts(PreferenceKey key, const QVariant& value);
// Writes value in the entry's stored form; an invalid value removes the key.
void write(QSettings& defaults, PreferenceKey key, const QVariant& value, const QString& storedKey = {});

// The platform's Boolean conversion of a stored object.
bool platformBool(const QVariant& stored);
// "{360, 640}": whole numbers without a fraction, others with up to 17 digits.
QString sizeText(QSizeF size);
// The first two numbers of the text; none when there are fewer.
std::optional<QSizeF> parseSize(const QString& text);

} // namespace PreferenceTable
