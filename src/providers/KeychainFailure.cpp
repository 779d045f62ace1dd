#include "providers/KeychainFailure.h"

UsageProviderError keychainFailure(platform::Keychain::Status status, const QString& noKeyringHint)
{
    switch (status) {
    case platform::Keychain::Status::Unavailable: return UsageProviderError::credentialExpired(noKeyringHint);
    case platform::Keychain::Status::AccessDenied: return UsageProviderError::accessDenied();
    default: return UsageProviderError::needsAuth();
    }
}
