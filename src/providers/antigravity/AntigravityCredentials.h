#pragma once

#include "core/CredentialCache.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace platform {
class Keychain;
}

// Antigravity's sign-in, which its keyring library keeps in the Secret Service under the
// service "gemini" and the user "antigravity": optionally "go-keyring-base64:", then the
// Base64 of a JSON object; on Linux the JSON may also be stored as it is. Read, never
// written; the token is never logged.
struct AntigravityCredentials {
    QString accessToken;
    QDateTime expiresAt;
    QString authMethod; // "consumer" for a personal account

    static const QString service;
    static const QString account;
    static const QByteArray base64Prefix;

    // The expiry instant itself counts as expired.
    bool isExpired(const QDateTime& now) const { return expiresAt <= now; }

    // The item's modification time; none without an item or a date. Never prompts.
    static std::optional<QDateTime> stamp(platform::Keychain& keychain);
    // The item, read now (the keyring may ask the user). Throws UsageProviderError:
    // needsAuth without an item or with one that does not decode, accessDenied when the
    // keyring refused, credentialExpired when no keyring service answers.
    static AntigravityCredentials read(platform::Keychain& keychain);
    // The item's value; none when it is not such a sign-in.
    static std::optional<AntigravityCredentials> decode(const QByteArray& value);
};

// The keyring item behind a credential cache: read again only when the item changed or the
// cache's pause ran out. Blocking (keyring access): call it off the GUI thread. Shared by a
// provider's fetch and its account reads, which may overlap; the cache has its own lock.
// It owns everything it uses (no clock: the caller passes the time), as a read may still run
// on the thread pool after the provider that started it is gone.
class AntigravityLogin {
public:
    explicit AntigravityLogin(std::shared_ptr<platform::Keychain> keychain);

    // The sign-in as of now. Throws as AntigravityCredentials::read.
    AntigravityCredentials credentials(const QDateTime& now);
    void invalidate() { m_cache.invalidate(); }

private:
    std::shared_ptr<platform::Keychain> m_keychain;
    CredentialCache<AntigravityCredentials> m_cache;
};
