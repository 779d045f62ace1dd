#include "platform/Launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QDesktopServices>
#include <QStandardPaths>

namespace platform {

std::optional<QString> LinuxLauncher::terminalProgram()
{
    const QString fromEnvironment = qEnvironmentVariable("TERMINAL").trimmed();
    if (!fromEnvironment.isEmpty()) {
        const QString found = QStandardPaths::findExecutable(fromEnvironment);
        if (!found.isEmpty())
            return found;
    }
    static const char* const kTerminals[] = {
        "x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "kitty",
        "alacritty", "foot", "wezterm", "tilix", "mate-terminal", "lxterminal", "xterm",
    };
    for (const char* name : kTerminals) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return std::nullopt;
}

QStringList LinuxLauncher::terminalArguments(const QString& terminal, const QString& scriptPath)
{
    const QString name = QFileInfo(terminal).fileName();
    if (name == QLatin1String("gnome-terminal") || name == QLatin1String("kgx")
        || name == QLatin1String("tilix") || name == QLatin1String("mate-terminal"))
        return {QStringLiteral("--"), scriptPath};
    if (name == QLatin1String("kitty") || name == QLatin1String("foot"))
        return {scriptPath};
    if (name == QLatin1String("wezterm"))
        return {QStringLiteral("start"), QStringLiteral("--"), scriptPath};
    if (name == QLatin1String("xfce4-terminal"))
        return {QStringLiteral("-x"), scriptPath};
    // x-terminal-emulator, xterm, konsole, alacritty, lxterminal and most others.
    return {QStringLiteral("-e"), scriptPath};
}

bool LinuxLauncher::openInTerminal(const QString& scriptPath, const QString& terminal)
{
    return QProcess::startDetached(terminal, terminalArguments(terminal, scriptPath), QDir::homePath());
}

namespace {

// The desktop entry of an application id, or empty; an id never names a path.
QString desktopEntry(const QString& appID)
{
    if (appID.isEmpty() || appID.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, appID + QStringLiteral(".desktop"));
}

} // namespace

bool LinuxLauncher::hasApplication(const QString& appID)
{
    return !desktopEntry(appID).isEmpty();
}

bool LinuxLauncher::isOpenable(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return url.isLocalFile();
}

bool LinuxLauncher::openUrl(const QUrl& url)
{
    return isOpenable(url) && QDesktopServices::openUrl(url);
}

bool LinuxLauncher::openApplication(const QString& appID)
{
    const QString entry = desktopEntry(appID);
    if (entry.isEmpty())
        return false;
    for (const char* launcher : {"gtk-launch", "gio"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(launcher));
        if (program.isEmpty())
            continue;
        const QStringList arguments = QLatin1String(launcher) == QLatin1String("gio")
            ? QStringList{QStringLiteral("launch"), entry}
            : QStringList{appID};
        return QProcess::startDetached(program, arguments);
    }
    return false;
}

} // namespace platform
