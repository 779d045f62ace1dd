#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The user-defaults store: a plain QSettings on our own typed JSON format.
//
// Keys are kept exactly as given (dots included, no groups). Values keep their types:
// bool, numbers (64-bit integers exact), strings, lists, maps, QByteArray and QDateTime
// (the last two tagged in the file). The file is read like every other stored file (a
// regular file only, never through a link, at most maxUserDefaultsSize bytes) and written
// atomically with mode 0600, never through a link.
//
// A file that cannot be read (not JSON, too large, a link, a FIFO or anything else that is not
// a regular file) is never overwritten: the settings start from their defaults, changes are kept
// in memory only, the problem is logged once and userDefaultsProblem() tells the person.
//
// Every save QSettings makes on its own (on the next pass of the event loop after a change, by
// whichever component changed a value) is checked: see saveUserDefaults().
//
// filePath empty = the standard file, $XDG_CONFIG_HOME/com.orvale.tallyvane/defaults.json.
// Every component that reads or writes defaults takes a QSettings&.
std::unique_ptr<QSettings> openUserDefaults(const QString& filePath = {});

// What openUserDefaults() returns: a QSettings whose saves are checked, with a signal for the
// person-facing problem.
class UserDefaultsSettings final : public QSettings {
    Q_OBJECT
public:
    using QSettings::QSettings;

Q_SIGNALS:
    // userDefaultsProblem() changed after a save was checked.
    void problemChanged();

protected:
    bool event(QEvent* event) override;
};

inline constexpr qint64 maxUserDefaultsSize = 8 * 1024 * 1024;

// Writes what changed now and checks that the file holds it afterwards (QSettings' status, or
// the file itself once an error was met). A file that cannot be saved is logged once and
// reported by userDefaultsProblem() until a later save lands. True when saved.
// For a UserDefaultsSettings, a change of the problem is announced by its signal.
bool saveUserDefaults(QSettings& defaults);

// Empty while the file reads and saves; otherwise the sentence that says what is wrong and the
// way out (it names the file).
QString userDefaultsProblem(const QSettings& defaults);

// The registered format (registered once, on first use).
QSettings::Format userDefaultsFormat();

// The codec behind the format, exposed for tests: JSON bytes <-> settings map.
bool readUserDefaults(const QByteArray& json, QSettings::SettingsMap& map);
QByteArray writeUserDefaults(const QSettings::SettingsMap& map);
