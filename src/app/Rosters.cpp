#include "app/Rosters.h"

#include "catalogreaders/CursorWorkspaces.h"
#include "platform/Paths.h"
#include "providers/Endpoints.h"
#include "providers/antigravity/AntigravityProvider.h"
#include "claudeprofiles/ClaudeProfiles.h"
#include "providers/claude/ClaudeProviders.h"
#include "sessions/AntigravityActivityMonitor.h"
#include "sessions/ClaudeSessionMonitor.h"
#include "sessions/CodexActivityMonitor.h"
#include "sessions/CursorActivityMonitor.h"
#include "sessions/GrokActivityMonitor.h"
#include "providers/codex/CodexLocalProvider.h"
#include "providers/cursor/CursorLocalProvider.h"
#include "providers/glm/GLMProvider.h"
#include "providers/grok/GrokLocalProvider.h"
#include "providers/opencode/OpenCodeProvider.h"
#include "usage/UsageArchive.h"

#include <QDir>

std::vector<std::shared_ptr<UsageProvider>> buildUsageProviders(const QList<ClaudeProfile>& profiles,
                                                                const ProviderRosterContext& context)
{
    const QString& home = context.home;
    const QString configHome = platform::configHome(home);
    const QString dataHome = platform::dataHome(home);
    const UsageArchive archive(context.defaults);

    std::vector<std::shared_ptr<UsageProvider>> providers;
    ClaudeOAuthProviderOptions claudeOptions;
    claudeOptions.home = home;
    for (auto& claude : makeClaudeProviders(profiles, context.secrets, context.network, archive, context.clock,
                                            claudeOptions))
        providers.push_back(std::move(claude));

    providers.push_back(std::make_shared<CursorLocalProvider>(
        context.network, configHome + QStringLiteral("/Cursor/User/globalStorage/state.vscdb"), archive, context.clock,
        Endpoints::cursor()));
    providers.push_back(std::make_shared<CodexLocalProvider>(context.network, home + QStringLiteral("/.codex/auth.json"),
                                                             archive, context.clock, Endpoints::chatGptBackend(), home));
    providers.push_back(std::make_shared<AntigravityProvider>(
        context.network, archive, AntigravityProvider::Environment{context.secrets, context.processes, context.clock,
                                                          Endpoints::antigravityCloud(), home}));
    providers.push_back(std::make_shared<GLMProvider>(context.network, GLMCredentials::Sources::under(home, dataHome),
                                                      archive, context.clock, GLMCredentials::Bases::named()));
    providers.push_back(std::make_shared<GrokLocalProvider>(context.network, home + QStringLiteral("/.grok/auth.json"),
                                                            archive, context.clock, Endpoints::grokCliProxy(), home));
    providers.push_back(std::make_shared<OpenCodeProvider>(context.network,
                                                           dataHome + QStringLiteral("/opencode/auth.json"), archive,
                                                           context.clock, Endpoints::openCode(), home));
    return providers;
}

MonitorRoster buildSessionMonitors(const QList<ClaudeProfile>& profiles, const MonitorRosterContext& context)
{
    MonitorRoster monitors;
    const QString configHome = platform::configHome(context.home);
    const QString cursorWorkspaces = configHome + QStringLiteral("/Cursor/User/workspaceStorage");
    monitors[QStringLiteral("cursor")] = std::make_unique<CursorActivityMonitor>(
        CursorActivityMonitor::storeIn(configHome),
        [cursorWorkspaces] { return CursorWorkspaces::composerFolders(cursorWorkspaces); },
        &CursorActivityMonitor::launchDateFromProc, context.clock, context.timers);
    monitors[QStringLiteral("codex")] = std::make_unique<CodexActivityMonitor>(
        CodexActivityMonitor::Stores::inHome(context.home), context.clock, context.timers);
    monitors[QStringLiteral("gemini")] = std::make_unique<AntigravityActivityMonitor>(
        AntigravityActivityMonitor::Paths::inHome(context.home), context.clock, context.timers);
    monitors[QStringLiteral("grok")] = std::make_unique<GrokActivityMonitor>(
        GrokActivityMonitor::Paths::inHome(context.home), context.clock, context.timers);
    for (const ClaudeProfile& profile : profiles)
        monitors[profile.id()] = ClaudeSessionMonitor::forProfile(profile, context.clock, context.timers);
    return monitors;
}

bool anyAgentBusy(const MonitorRoster& monitors)
{
    for (const auto& [name, monitor] : monitors) {
        if (monitor->isBusy())
            return true;
    }
    return false;
}
