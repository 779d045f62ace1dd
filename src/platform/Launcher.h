#pragma once

// Starting other programs the desktop's way: a script in the user's terminal
// emulator, another tool's application by its desktop-entry id.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace platform {

class Launcher {
public:
    virtual ~Launcher() = default;

    // The terminal emulator to run scripts in, or none when there is none.
    virtual std::optional<QString> terminalProgram() = 0;
    // Opens the script in a new terminal window; false when it could not be started.
    virtual bool openInTerminal(const QString& scriptPath, const QString& terminal) = 0;
    // Starts the application with this desktop-entry id; false when it is not installed.
    virtual bool openApplication(const QString& appID) = 0;
    // Whether an application with this desktop-entry id is installed.
    virtual bool hasApplication(const QString& appID) = 0;
    // Opens a web page (http and https only) or a local file or folder with the desktop's
    // default handler; false when refused or not started.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The Linux desktop: $TERMINAL, else x-terminal-emulator, else the first of a
// short list found on PATH; applications through their desktop entries.
class LinuxLauncher final : public Launcher {
public:
    std::optional<QString> terminalProgram() override;
    bool openInTerminal(const QString& scriptPath, const QString& terminal) override;
    bool openApplication(const QString& appID) override;
    bool hasApplication(const QString& appID) override;
    bool openUrl(const QUrl& url) override;

    // Web pages by http or https, local files and folders; nothing else is handed on.
    static bool isOpenable(const QUrl& url);
    // The arguments that make a terminal run one program (by the terminal's name).
    static QStringList terminalArguments(const QString& terminal, const QString& scriptPath);
};

} // namespace platform
