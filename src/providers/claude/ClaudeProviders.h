#pragma once

#include "providers/claude/ClaudeOAuthProvider.h"

#include <memory>
#include <vector>

namespace platform {
class Keychain;
}

// One Claude provider per Claude Code profile, in the profiles' order (the default first).
// secrets is our own keychain (the Secret Service); Claude Code's logins are read from and
// written back to each profile's ".credentials.json" through one ClaudeCodeCredentialFile
// around it. network, archive's defaults and clock must outlive the providers.
std::vector<std::shared_ptr<ClaudeOAuthProvider>> makeClaudeProviders(const QList<ClaudeProfile>& profiles,
                                                                      std::shared_ptr<platform::Keychain> secrets,
                                                                      QNetworkAccessManager& network,
                                                                      const UsageArchive& archive,
                                                                      const platform::Clock& clock,
                                                                      const ClaudeOAuthProviderOptions& options = {});
