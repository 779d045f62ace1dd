#pragma once

#include <QString>

#include <optional>

namespace platform {

// The XDG base folders, each absolute ($XDG_*_HOME when set and absolute, else the default).
QString configHome();    // ~/.config
QString dataHome();      // ~/.local/share
QString cacheHome();     // ~/.cache
// The same for another home (the folder the agent tools' files are looked for in): a set,
// absolute variable still wins, else the default below that home.
QString configHome(const QString& home);
QString dataHome(const QString& home);

// Our own data folder: $XDG_DATA_HOME/com.orvale.tallyvane (default ~/.local/share/...).
// Everything the app keeps of its own (notes, ledger, shelf, sign-in scripts, logs) lives below.
QString dataFolder();
// A path below the data folder ("Ledger/ledger.json").
QString dataPath(const QString& relative);

// Our own config folder: $XDG_CONFIG_HOME/com.orvale.tallyvane (the defaults file lives here).
QString configFolder();
// The standard user-defaults file: configFolder() + "/defaults.json".
QString userDefaultsFile();

// Another desktop tool's configuration folder, where Electron apps (Cursor, the Claude
// desktop app) keep on Linux what they keep in Application Support on a Mac:
// $XDG_CONFIG_HOME/NAME. relative is appended when given ("User/globalStorage/state.vscdb").
QString otherToolConfigFolder(const QString& name, const QString& relative = {});

// A path relative to the home folder (".claude", ".codex/auth.json", ".gemini/antigravity").
QString homePath(const QString& relative = {});

// XDG autostart folder: $XDG_CONFIG_HOME/autostart.
QString autostartFolder();

// Our runtime folder (not created here): $XDG_RUNTIME_DIR/com.orvale.tallyvane when that variable
// names a folder, else $XDG_CACHE_HOME/com.orvale.tallyvane. The instance lock and socket live here.
QString runtimeFolder();

// Our private staging folder for drops and other short-lived files:
// $XDG_RUNTIME_DIR/com.orvale.tallyvane, else $XDG_CACHE_HOME/com.orvale.tallyvane.
// Created 0700; none when it is a symbolic link, not a folder, or not ours.
std::optional<QString> stagingFolder();

// Creates path (and missing parents) with mode 0700 and checks that it is a real folder
// owned by us, not a symbolic link. A folder that already existed keeps its mode: only the
// folders made here are ours to set (a home or a shared folder is not). False otherwise,
// with errno telling why (ENOTDIR for a link or a non-folder, EACCES for someone else's folder).
bool ensurePrivateFolder(const QString& path);

// The same for a folder that is ours by its name (our runtime folder): one that already existed
// is also made private (0700) when others could enter it. The mode is read and set on a
// descriptor opened without following a link, never through the path.
bool ensureOwnPrivateFolder(const QString& path);

} // namespace platform
