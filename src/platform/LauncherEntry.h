#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// One argument of a desktop entry's Exec key: in double quotes, with ", `, $ and \ escaped
// for the quoting and every backslash escaped once more for the string, and % doubled. None
// for an argument a desktop entry cannot hold (a line break).
std::optional<QString> desktopExecArgument(const QString& argument);

// The entry that puts the app in the desktop's applications menu, with its icon:
// $XDG_DATA_HOME/applications/com.orvale.tallyvane.desktop and
// $XDG_DATA_HOME/icons/hicolor/scalable/apps/com.orvale.tallyvane.svg, running `executable`.
// A build run from source has no package to install them, so the app writes them at every
// launch (a moved or rebuilt executable is followed). Where a package installed the entry
// in one of $XDG_DATA_DIRS, that one serves and ours is not written (one left from a
// source build is removed with its icon, as they would hide the package's). The user's own
// data folder, which some sessions list in $XDG_DATA_DIRS too, holds no package's entry.
// An entry at our path that we did not write (a person's own, without our mark) is left as it is.
class LauncherEntry {
public:
    static constexpr const char* kFileName = "com.orvale.tallyvane.desktop";
    // The key that marks an entry as ours.
    static constexpr const char* kMark = "X-Tallyvane-Written=true";

    explicit LauncherEntry(QString executable);
    // Writes or refreshes the entry and the icon, or removes ours where a package's serves.
    // None on success (also when nothing needed doing), else an error code for the log.
    std::optional<QString> refresh() const;

    QString entryPath() const;
    QString iconPath() const;
    // The entry's text for this executable, or none when it cannot hold it.
    std::optional<QByteArray> entryText() const;

private:
    bool installedByPackage() const;

    QString m_executable;
};

} // namespace platform
