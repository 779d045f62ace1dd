#pragma once

#include "core/CredentialCache.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "providers/claude/ClaudeCredentials.h"

#include <atomic>
#include <memory>

// One Claude Code profile's login: Claude Code's own item (on Linux its ".credentials.json",
// through ClaudeCodeCredentialFile) read through a credential cache, and our mirror item
// in the Secret Service that keeps routine reads away from Claude Code's item.
//
// Every call blocks (keyring and file access): production callers run them off the GUI
// thread. Safe from any thread; the cache has its own lock.
class ClaudeKeychain {
public:
    static constexpr const char* mirrorService = "com.orvale.tallyvane.claude-credentials";
    static constexpr const char* mirrorLabel = "Tallyvane — Claude";

    enum class Source { Mirror, ClaudeCode };

    // What the card says when no keyring service answers.
    static const QString noKeyringHint;

    ClaudeKeychain(QString service, std::shared_ptr<platform::Keychain> keychain, const platform::Clock& clock);

    // Claude Code's service name for the profile; also the mirror item's account.
    const QString& service() const { return m_service; }

    // The login to use. The mirror when it is at least as new as Claude Code's item and
    // usable (not expired, or renewable); otherwise Claude Code's item through the cache,
    // which reads the item again whenever its stamp changed. The mirror is written only from
    // a login just read from Claude Code's item, and deleted again when the item changed
    // while it was written, so it never looks newer than a login Claude Code wrote after it.
    // Claude Code's item missing means Claude Code signed out: the mirror is deleted and
    // needsAuth thrown. Throws UsageProviderError needsAuth, accessDenied or
    // credentialExpired. source tells which copy answered; itemStamp gets the stamp of
    // Claude Code's item as it was looked at (none when missing or undated).
    ClaudeCredentials credentials(Source* source = nullptr, std::optional<QDateTime>* itemStamp = nullptr);

    // Claude Code's item as it stands now: known missing (signed out), or its stamp (none
    // when undated or when it cannot be looked up).
    struct ItemCheck {
        bool signedOut = false;
        std::optional<QDateTime> stamp;
    };
    ItemCheck check();
    // What Claude Code signing out means for us: the mirror deleted, the cache emptied.
    void signOut();

    // Modification time of Claude Code's newest item; none when missing, undated or unreadable.
    std::optional<QDateTime> stamp();
    // Claude Code's item, read now (throws as credentials()).
    ClaudeCredentials readItem();

    std::optional<ClaudeCredentials> readMirror();
    bool writeMirror(const ClaudeCredentials& credentials);
    void deleteMirror();

    enum class WriteBack {
        written,
        changed,  // Claude Code's item no longer holds `basis` (rewritten or gone): left alone
        failed,   // not written for another reason (no raw object, unreachable, refused)
    };
    // Rewrites Claude Code's existing item with the renewed login (every key of raw kept),
    // but only while it still holds `basis`, the login the renewal started from: a login
    // Claude Code wrote in the meantime, or its sign-out, is never overwritten.
    WriteBack writeBack(const ClaudeCredentials& credentials, const ClaudeCredentials& basis);

    // Empties the cache: the next read goes back to Claude Code's item.
    void invalidate() { m_cache.invalidate(); }

    const platform::Clock& clock() const { return m_clock; }

private:
    // Logs "no item" when Claude Code's item goes missing, once until it is back.
    void reportMissing(bool missing);

    QString m_service;
    std::shared_ptr<platform::Keychain> m_keychain;
    const platform::Clock& m_clock;
    CredentialCache<ClaudeCredentials> m_cache;
    std::atomic<bool> m_reportedMissing{false};
};
