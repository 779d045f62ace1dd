#include "providers/claude/ClaudeProviders.h"

#include "providers/claude/ClaudeCodeCredentialFile.h"

std::vector<std::shared_ptr<ClaudeOAuthProvider>> makeClaudeProviders(const QList<ClaudeProfile>& profiles,
                                                                      std::shared_ptr<platform::Keychain> secrets,
                                                                      QNetworkAccessManager& network,
                                                                      const UsageArchive& archive,
                                                                      const platform::Clock& clock,
                                                                      const ClaudeOAuthProviderOptions& options)
{
    const std::shared_ptr<ClaudeCodeCredentialFile> keychain =
        ClaudeCodeCredentialFile::forProfiles(std::move(secrets), profiles);
    std::vector<std::shared_ptr<ClaudeOAuthProvider>> providers;
    for (const ClaudeProfile& profile : profiles) {
        auto profileKeychain = std::make_shared<ClaudeKeychain>(profile.keychainService(), keychain, clock);
        providers.push_back(std::make_shared<ClaudeOAuthProvider>(profile, profileKeychain, network, archive, clock, options));
    }
    return providers;
}
