#pragma once

#include "platform/Keychain.h"
#include "usage/UsageProviderError.h"

#include <QString>

// What a provider throws when reading its sign-in from the keyring failed, one rule for every
// provider: no keyring service at all lasts until the person starts one, so the card says so
// (credentialExpired with noKeyringHint, the tool's own sentence); a refusal is accessDenied;
// anything else (no item, a failing read) asks for a sign-in.
UsageProviderError keychainFailure(platform::Keychain::Status status, const QString& noKeyringHint);
