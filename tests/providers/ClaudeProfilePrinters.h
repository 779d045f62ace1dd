#pragma once

// Readable failure messages for Claude Code's profiles: the id and the folder.

#include "claudeprofiles/ClaudeProfiles.h"

#include <ostream>

inline void PrintTo(const ClaudeProfile& profile, std::ostream* out)
{
    *out << '{' << profile.id().toStdString() << " in " << profile.configDirectory().toStdString() << '}';
}
