#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace platform {

// The user-defaults store: a plain QSettings on our own typed JSON format.
//
// Keys are kept exactly as given (dots included, no groups). Values keep their types:
// bool, numbers (64-bit integers exact), strings, lists, maps, QByteArray and QDateTime
// (the last two tagged in the file). The file is written atomically with mode 0600;
// a file that cannot be read is never overwritten.
//
// filePath empty = the standard file, $XDG_CONFIG_HOME/com.orvale.tallyvane/defaults.json.
// Every component that reads or writes defaults takes a QSettings&.
std::unique_ptr<QSettings> openUserDefaults(const QString& filePath = {});

// The registered format (registered once, on first use).
QSettings::Format userDefaultsFormat();

// The codec behind the format, exposed for tests: JSON bytes <-> settings map.
bool readUserDefaults(const QByteArray& json, QSettings::SettingsMap& map);
QByteArray writeUserDefaults(const QSettings::SettingsMap& map);

} // namespace platform
