#pragma once

// Runs a terminal sign-in route: writes a small shell script that runs the
// tool's login command between a heading and a closing line, and opens it in
// the user's terminal emulator.

#include <QString>

namespace platform {
class Launcher;
}

class TerminalLauncher {
public:
    // directory receives the scripts; empty selects <data folder>/SignIn.
    explicit TerminalLauncher(platform::Launcher& launcher, QString directory = {});

    // True when the script was written and handed to the terminal. command is
    // the shell command line (the caller quotes paths in it), name the tool's
    // name for the heading, providerID part of the file name.
    bool run(const QString& command, const QString& name, const QString& providerID);

    // The script's text.
    static QString scriptText(const QString& command, const QString& name);
    // "<directory>/sign-in-<id>.command"; characters that could leave the
    // folder or confuse a shell are replaced by "_".
    QString scriptPath(const QString& providerID) const;

    const QString& directory() const { return m_directory; }

private:
    QString m_directory;
    platform::Launcher& m_launcher;
};
