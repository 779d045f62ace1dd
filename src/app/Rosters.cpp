#include "app/Rosters.h"

#include "providers/claude/ClaudeProfiles.h"
#include "usage/UsageProvider.h"

std::vector<std::shared_ptr<UsageProvider>> buildUsageProviders(const QList<ClaudeProfile>& profiles,
                                                                QSettings& defaults, const QString& home)
{
    (void)profiles;
    (void)defaults;
    (void)home;
    return {};
}
