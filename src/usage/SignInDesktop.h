#pragma once

// What the sign-in routes need of the desktop: a terminal emulator to run a
// sign-in script in, and opening another tool's application by its id.

#include <QString>
#include <QStringList>

#include <optional>

class SignInDesktop {
public:
    virtual ~SignInDesktop() = default;

    // The terminal emulator to run scripts in, or none when there is none.
    virtual std::optional<QString> terminalProgram() = 0;
    // Opens the script in a new terminal window; false when it could not be started.
    virtual bool openInTerminal(const QString& scriptPath, const QString& terminal) = 0;
    // Starts the application with this desktop-entry id; false when it is not installed.
    virtual bool openApplication(const QString& appID) = 0;

    // The real desktop.
    static SignInDesktop& system();
};

// The Linux desktop: $TERMINAL, else x-terminal-emulator, else the first of a
// short list found on PATH; applications through their desktop entries.
class LinuxSignInDesktop : public SignInDesktop {
public:
    std::optional<QString> terminalProgram() override;
    bool openInTerminal(const QString& scriptPath, const QString& terminal) override;
    bool openApplication(const QString& appID) override;

    // The arguments that make a terminal run one program (by the terminal's name).
    static QStringList terminalArguments(const QString& terminal, const QString& scriptPath);
};

// A desktop that records what was asked of it.
class RecordingSignInDesktop : public SignInDesktop {
public:
    std::optional<QString> terminal = QStringLiteral("/usr/bin/x-terminal-emulator");
    bool openSucceeds = true;
    QStringList installedApps;

    QStringList openedScripts;
    QStringList openedApps;

    std::optional<QString> terminalProgram() override { return terminal; }
    bool openInTerminal(const QString& scriptPath, const QString&) override
    {
        openedScripts.append(scriptPath);
        return openSucceeds;
    }
    bool openApplication(const QString& appID) override
    {
        if (!installedApps.contains(appID))
            return false;
        openedApps.append(appID);
        return true;
    }
};
