#include "app/Rosters.h"

#include "providers/claude/ClaudeProfiles.h"
#include "providers/claude/ClaudeProviders.h"
#include "usage/UsageArchive.h"

std::vector<std::shared_ptr<UsageProvider>> buildUsageProviders(const QList<ClaudeProfile>& profiles,
                                                                const ProviderRosterContext& context)
{
    std::vector<std::shared_ptr<UsageProvider>> providers;
    ClaudeOAuthProviderOptions claudeOptions;
    claudeOptions.home = context.home;
    for (auto& claude : makeClaudeProviders(profiles, context.secrets, context.network,
                                            UsageArchive(context.defaults), claudeOptions))
        providers.push_back(std::move(claude));
    // Cursor, Codex, Antigravity, GLM, Grok and OpenCode follow here, in that order.
    return providers;
}
