#pragma once

// Finds the agent tools' own command-line programs, so that a provider can
// offer to sign in by running the tool's login command.

#include <QString>
#include <QStringList>

#include <optional>

// The folders searched for command-line tools, in order: ~/.local/bin, ~/.claude/local,
// ~/.npm-global/bin, ~/.bun/bin, ~/.nvm/versions/node/*/bin (newest version first),
// /home/linuxbrew/.linuxbrew/bin, /usr/local/bin, /usr/bin, then each absolute entry of
// PATH not already listed.
QStringList commandLineSearchDirectories();
QStringList commandLineSearchDirectories(const QString& home);
QStringList commandLineSearchDirectories(const QString& home, const QString& path);

// The path of an executable file of that name in the first folder that has one.
std::optional<QString> findExecutable(const QString& name, const QStringList& directories);
// The same, under the name the providers use.
inline std::optional<QString> isExecutableFile(const QString& name, const QStringList& directories)
{
    return findExecutable(name, directories);
}

// A runnable claude program: on the search folders, else in the newest version
// folder of the Claude desktop app's copies ($XDG_CONFIG_HOME/Claude/claude-code).
std::optional<QString> locateClaudeCLI(const QString& home);
std::optional<QString> locateClaudeCLI(const QString& home, const QString& desktopCopies);
// The same over the given folders in place of the search folders.
std::optional<QString> locateClaudeCLI(const QStringList& directories, const QString& desktopCopies);

// A runnable codex program on the search folders, else the copy inside an
// application folder (<folder>/resources/codex-cli/codex).
std::optional<QString> locateCodexCLI();
std::optional<QString> locateCodexCLI(const QStringList& directories, const QStringList& applicationFolders);

// Orders version strings with digit runs compared as numbers (1.10.0 after 1.9.2).
bool numericLessThan(const QString& a, const QString& b);
