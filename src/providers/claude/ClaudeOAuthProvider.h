#pragma once

#include "platform/Clock.h"
#include "providers/Http.h"
#include "providers/OffThread.h"
#include "providers/RateLimitPause.h"
#include "providers/claude/ClaudeCredentials.h"
#include "providers/claude/ClaudeKeychain.h"
#include "claudeprofiles/ClaudeProfiles.h"
#include "usage/UsageArchive.h"
#include "usage/UsageProvider.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// What a Claude provider takes besides its profile, keychain, network, archive and clock;
// everything left empty gets the production value.
struct ClaudeOAuthProviderOptions {
    // Whether a Claude Code process that renews its own login runs (then we don't).
    std::function<bool()> isClaudeCodeRunning;   // default: the /proc check
    QString loginLogPath;                        // default: "Logs/claude-login.log" in our data folder
    QString home;                                // default: the user's home folder
    QUrl apiBase;                                // default: the named endpoint
    QUrl oauthBase;                              // default: the named endpoint
    // The claude program a sign-in runs, if any.
    std::function<std::optional<QString>()> locateCli;  // default: locateClaudeCLI(home)
};

// Reads one Claude Code profile's rate-limit windows from Claude's usage endpoint with the
// OAuth login Claude Code keeps. The login in memory serves only while Claude Code's item is
// unchanged: a login Claude Code writes is read before the next request. Renews an expired
// login itself unless Claude Code runs, and a refused one once; a token the server refused is
// never sent again. A 429 pauses it by the rule every provider follows (RateLimitPause), kept
// across launches.
//
// All members run on the GUI thread; keyring and file access is moved to the thread pool.
class ClaudeOAuthProvider final : public UsageProvider {
public:
    using Options = ClaudeOAuthProviderOptions;

    static constexpr int requestTimeoutMs = 15'000;

    ClaudeOAuthProvider(ClaudeProfile profile, std::shared_ptr<ClaudeKeychain> keychain,
                        QNetworkAccessManager& network, UsageArchive archive, const platform::Clock& clock,
                        Options options = {});
    ~ClaudeOAuthProvider() override;

    QString id() const override { return m_id; }
    QString displayName() const override { return m_displayName; }
    ProviderGlyph glyph() const override { return ProviderGlyph::Claude; }

    QCoro::Task<ProviderSnapshot> fetch() override;
    // The cached account: read off the GUI thread the first time (and after a forget), and
    // refreshed by every fetch that reads the login. None until then.
    std::optional<ProviderAccount> account() override;
    bool isAccountSettled() const override { return m_accountKnown; }
    QCoro::Task<std::optional<ProviderAccount>> settledAccount() override;
    SignInRoute signInRoute() const override;
    void forgetCredentials() override;

    // Called on the GUI thread when the cached account changed.
    void setAccountChanged(std::function<void()> callback) { m_accountChanged = std::move(callback); }

    const ClaudeProfile& profile() const { return m_profile; }
    const QUrl& endpoint() const { return m_endpoint; }
    const RateLimitPause& pause() const { return m_pause; }

private:
    QCoro::Task<ProviderSnapshot> requestUsage(bool allowRetry);
    QCoro::Task<QString> currentAccessToken();
    QCoro::Task<ClaudeCredentials> renewLogin(ClaudeCredentials credentials);
    // Renews, writes the login back and mirrors it; the login to use from now on. itemStamp:
    // Claude Code's item as it was when loaded was read.
    QCoro::Task<ClaudeCredentials> renewAndKeep(ClaudeCredentials loaded, std::optional<QDateTime> itemStamp);
    ProviderSnapshot snapshotFrom(const QByteArray& body);
    void appendLoginLog(const QString& line) const;
    // What the card says of a login that can't be used, and what to do.
    QString signInAgainAdvice() const;
    QString refusedHint() const;
    QString expiredHint() const;
    QString renewalFailedHint(const std::exception_ptr& failure) const;
    void rememberAccount(const std::optional<ClaudeCredentials>& credentials);
    void loadAccountInBackground();
    // Once per failed write-back: the reading that follows it carries the warning.
    std::optional<QString> takeWriteBackWarning();

    ClaudeProfile m_profile;
    QString m_id;
    QString m_displayName;
    std::shared_ptr<ClaudeKeychain> m_keychain;
    QNetworkAccessManager& m_network;
    const platform::Clock& m_clock;
    Options m_options;
    QUrl m_endpoint;
    QUrl m_tokenEndpoint;

    std::optional<ClaudeCredentials> m_credentials;
    // Claude Code's item as it was when m_credentials was read or written back: the login in
    // memory serves only while the item still has this stamp.
    std::optional<QDateTime> m_credentialsStamp;
    // The access token the server refused last, and whether its refresh token was tried.
    struct RefusedLogin {
        QString accessToken;
        bool renewalTried = false;
    };
    std::optional<RefusedLogin> m_refused;
    RateLimitPause m_pause;
    bool m_writeBackFailed = false;
    // The renewal running now, which later readings await; and how many have finished.
    struct Renewal {
        QPromise<OffThreadResult<ClaudeCredentials>> promise;
        QFuture<OffThreadResult<ClaudeCredentials>> done;
    };
    std::shared_ptr<Renewal> m_renewal;
    quint64 m_renewalsFinished = 0;
    QFuture<OffThreadResult<void>> m_forgetting; // the mirror deletion of the last forget

    std::optional<ProviderAccount> m_account;
    bool m_accountKnown = false;
    bool m_accountLoading = false;
    QFuture<std::optional<ClaudeCredentials>> m_accountLoad;
    std::function<void()> m_accountChanged;
    std::unique_ptr<QObject> m_context; // receives background results; gone with the provider
};
