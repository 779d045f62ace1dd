#pragma once

#include "core/CredentialCache.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>

#include <atomic>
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
    // What the card says when no keyring service runs, and when the sign-in has lapsed.
    static const QString noKeyringHint;
    static const QString lapsedHint;

    // The expiry instant itself counts as expired.
    bool isExpired(const QDateTime& now) const { return expiresAt <= now; }

    // The item's modification time; none without an item or a date. Never prompts.
    static std::optional<QDateTime> stamp(platform::Keychain& keychain);
    // The item, read now (the keyring may ask the user). Throws UsageProviderError:
    // needsAuth without an item or with one that does not decode, accessDenied when the
    // keyring refused (the person dismissed its prompt), credentialExpired with
    // noKeyringHint when no keyring service answers. A failure is logged when its status
    // differs from *lastLogged (which it then holds); without lastLogged, always.
    static AntigravityCredentials read(platform::Keychain& keychain, std::atomic<int>* lastLogged = nullptr);
    // The item's value; none when it is not such a sign-in.
    static std::optional<AntigravityCredentials> decode(const QByteArray& value);
};

// The keyring item behind a credential cache: read again before the next request once the
// item changed (Antigravity signed in again), and otherwise only for an expired sign-in or a
// failure, once the cache's pause ran out. A refusal (the person dismissed the keyring's prompt) sticks until the
// item changes or invalidate() runs, so the prompt does not come back on every refresh.
// Blocking (keyring access): call it off the GUI thread. Shared by a provider's fetch and its
// account reads, which may overlap; the cache and the refusal have their own locks.
// It owns everything it uses (no clock: the caller passes the time), as a read may still run
// on the thread pool after the provider that started it is gone.
class AntigravityLogin {
public:
    explicit AntigravityLogin(std::shared_ptr<platform::Keychain> keychain);

    // The sign-in as of now. Throws as AntigravityCredentials::read.
    AntigravityCredentials credentials(const QDateTime& now);
    void invalidate();

private:
    std::shared_ptr<platform::Keychain> m_keychain;
    CredentialCache<AntigravityCredentials> m_cache;
    QMutex m_mutex;
    std::optional<QDateTime> m_refusedStamp; // the item's date when the keyring refused it
    std::atomic<int> m_lastLogged{-1};       // the keyring status last logged
};
