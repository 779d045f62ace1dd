#include "providers/claude/ClaudeProviders.h"

#include "providers/claude/ClaudeCodeCredentialFile.h"

std::vector<std::shared_ptr<ClaudeOAuthProvider>> makeClaudeProviders(const QList<ClaudeProfile>& profiles,
                                                                      std::shared_ptr<platform::Keychain> secrets,
                                                                      QNetworkAccessManager& network,
                                                                      const UsageArchive& archive,
                                                                      const ClaudeOAuthProviderOptions& options)
{
    const std::shared_ptr<ClaudeCodeCredentialFile> keychain =
        ClaudeCodeCredentialFile::forProfiles(std::move(secrets), profiles);
    const platform::Clock& clock = options.clock ? *options.clock : platform::Clock::system();
    std::vector<std::shared_ptr<ClaudeOAuthProvider>> providers;
    for (const ClaudeProfile& profile : profiles) {
        auto profileKeychain = std::make_shared<ClaudeKeychain>(profile.keychainService(), keychain, clock);
        providers.push_back(std::make_shared<ClaudeOAuthProvider>(profile, profileKeychain, network, archive, options));
    }
    return providers;
}
