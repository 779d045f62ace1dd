#pragma once

#include "platform/Launcher.h"

namespace platform {

// A launcher that records what was asked of it.
class RecordingLauncher final : public Launcher {
public:
    std::optional<QString> terminal = QStringLiteral("/usr/bin/x-terminal-emulator");
    bool openSucceeds = true;
    QStringList installedApps;

    QStringList openedScripts;
    QStringList openedApps;
    QList<QUrl> openedUrls;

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
    bool hasApplication(const QString& appID) override { return installedApps.contains(appID); }
    bool openUrl(const QUrl& url) override
    {
        if (!LinuxLauncher::isOpenable(url))
            return false;
        openedUrls.append(url);
        return openSucceeds;
    }
};

} // namespace platform
