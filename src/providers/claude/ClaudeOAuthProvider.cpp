#include "providers/claude/ClaudeOAuthProvider.h"

#include "providers/AnswerFailure.h"
#include "core/ErrorCode.h"
#include "core/Log.h"
#include "platform/Logging.h"
#include "providers/Endpoints.h"
#include "providers/OffThread.h"
#include "providers/RateLimitPause.h"
#include "providers/claude/ClaudeCodeProcesses.h"
#include "providers/claude/ClaudeLoginLog.h"
#include "providers/claude/ClaudeTokenRefresh.h"
#include "providers/claude/ClaudeUsageResponse.h"
#include "usage/CommandLineLocator.h"
#include "providers/Reading.h"

#include <QDir>
#include <QCoroFuture>
#include <QFutureWatcher>
#include <QLocale>
#include <QNetworkAccessManager>


#include <algorithm>
#include <cmath>

namespace {

// The login a renewal leaves in use, and how the write-back went.
struct KeptLogin {
    ClaudeKeychain::WriteBack written = ClaudeKeychain::WriteBack::failed;
    ClaudeCredentials login;
    std::optional<QDateTime> itemStamp; // Claude Code's item after the write-back
};

const char* printable(const QDateTime& date)
{
    static thread_local QByteArray text;
    text = date.toString(Qt::ISODate).toUtf8();
    return text.constData();
}

} // namespace

ClaudeOAuthProvider::ClaudeOAuthProvider(ClaudeProfile profile, std::shared_ptr<ClaudeKeychain> keychain,
                                         QNetworkAccessManager& network, UsageArchive archive,
                                         const platform::Clock& clock, Options options)
    : m_profile(std::move(profile))
    , m_id(m_profile.id())
    , m_displayName(m_profile.providerDisplayName())
    , m_keychain(std::move(keychain))
    , m_network(network)
    , m_clock(clock)
    , m_options(std::move(options))
    , m_pause(std::move(archive), m_id, clock)
    , m_context(std::make_unique<QObject>())
{
    if (!m_options.isClaudeCodeRunning)
        m_options.isClaudeCodeRunning = [] { return ClaudeCodeProcesses::isClaudeCodeRunning(); };
    if (m_options.loginLogPath.isEmpty())
        m_options.loginLogPath = ClaudeLoginLog::path();
    if (m_options.home.isEmpty())
        m_options.home = QDir::homePath();
    if (m_options.apiBase.isEmpty())
        m_options.apiBase = Endpoints::claudeApi();
    if (m_options.oauthBase.isEmpty())
        m_options.oauthBase = Endpoints::claudeOAuth();
    if (!m_options.locateCli)
        m_options.locateCli = [home = m_options.home] { return locateClaudeCLI(home); };
    m_endpoint = Endpoints::join(m_options.apiBase, QStringLiteral("/api/oauth/usage"));
    m_tokenEndpoint = ClaudeTokenRefresh::tokenEndpoint(m_options.oauthBase);
}

ClaudeOAuthProvider::~ClaudeOAuthProvider() = default;

// MARK: fetch

QCoro::Task<ProviderSnapshot> ClaudeOAuthProvider::fetch()
{
    if (m_forgetting.isValid() && !m_forgetting.isFinished()) {
        auto forgetting = m_forgetting;
        (void)(co_await forgetting).error; // a failed deletion leaves a mirror that is read again
    }
    m_pause.gate();

    std::exception_ptr failure;
    ProviderSnapshot snapshot;
    try {
        snapshot = co_await requestUsage(true);
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        m_pause.clear();
        co_return snapshot;
    }

    try {
        std::rethrow_exception(failure);
    } catch (const UsageProviderError& error) {
        if (error.kind() == UsageProviderError::Kind::NeedsAuth
                   || error.kind() == UsageProviderError::Kind::CredentialExpired) {
            m_credentials.reset();
            if (error.kind() == UsageProviderError::Kind::NeedsAuth)
                rememberAccount(std::nullopt);
        }
        throw;
    }
}

QCoro::Task<ProviderSnapshot> ClaudeOAuthProvider::requestUsage(bool allowRetry)
{
    const QString token = co_await currentAccessToken();
    const QByteArray authorization = QByteArrayLiteral("Bearer ") + token.toUtf8();
    if (!Http::isSafeHeaderValue(authorization))
        throw UsageProviderError::needsAuth();

    QNetworkRequest request(m_endpoint);
    request.setRawHeader("Authorization", authorization);
    request.setRawHeader("anthropic-beta", "oauth-2025-04-20");
    qCDebug(Log::usage, "GET /api/oauth/usage");
    const Http::Answer answer = co_await Http::send(m_network, request, "GET", {}, requestTimeoutMs);
    qCDebug(Log::usage, "usage endpoint answered %d", answer.status);

    if (answer.isSuccess())
        co_return snapshotFrom(answer.body);

    if (answer.status == 401 || answer.status == 403) {
        // The token was refused: forget every copy we hold and read Claude Code's own again.
        // The retry sends a login Claude Code wrote since, or renews the refused one once.
        m_credentials.reset();
        if (!allowRetry)
            m_refused = RefusedLogin{token, true}; // refused again: told, never sent again
        else if (!m_refused || m_refused->accessToken != token)
            m_refused = RefusedLogin{token, false};
        const std::shared_ptr<ClaudeKeychain> keychain = m_keychain;
        auto forgetting = offThread([keychain] {
            keychain->invalidate();
            keychain->deleteMirror();
        });
        (co_await forgetting).take();
        if (allowRetry)
            co_return co_await requestUsage(false);
        throw UsageProviderError::credentialExpired(refusedHint());
    }
    throw AnswerFailure::of(answer, m_pause);
}

ProviderSnapshot ClaudeOAuthProvider::snapshotFrom(const QByteArray& body)
{
    ClaudeUsageResponse response;
    try {
        response = ClaudeUsageResponse::decode(body);
    } catch (const DecodingError& error) {
        qCDebug(Log::usage, "usage answer did not decode: %s", qUtf8Printable(error.code()));
        throw UsageProviderError::notUsage();
    }
    if (!response.isUsageAnswer())
        throw UsageProviderError::notUsage();
    // Every Claude plan has limits: an answer that lists none is a gap on the service's side,
    // and says nothing that should replace the last reading.
    if (response.listsNoLimits())
        throw UsageProviderError::noLimits();
    QList<LimitWindow> windows = ClaudeUsageResponse::windows(response);
    const std::optional<QString> headline = ClaudeUsageResponse::headlineID(windows);
    ProviderSnapshot snapshot = goodReading(*this, std::move(windows), headline);
    qCInfo(Log::usage, "usage window count: %d", int(snapshot.windows.size()));
    // A renewed login we could not hand back to Claude Code is worth telling the user about,
    // beside the windows the renewed token did read.
    snapshot.notice = takeWriteBackWarning();
    return snapshot;
}

std::optional<QString> ClaudeOAuthProvider::takeWriteBackWarning()
{
    if (!m_writeBackFailed)
        return std::nullopt;
    m_writeBackFailed = false;
    return QStringLiteral("Renewed the Claude Code login but couldn't save it for Claude Code. Run `")
        + m_profile.loginCommand() + QStringLiteral("` once to sign it in again, then retry.");
}

// MARK: the access token and its renewal

QString ClaudeOAuthProvider::signInAgainAdvice() const
{
    return QStringLiteral("Sign in again: run `") + m_profile.loginCommand() + QStringLiteral("` and type /login.");
}

QString ClaudeOAuthProvider::refusedHint() const
{
    return QStringLiteral("Claude refused the login Claude Code saved. ") + signInAgainAdvice();
}

QString ClaudeOAuthProvider::expiredHint() const
{
    return QStringLiteral("Claude Code's saved login has expired and can't be renewed. ") + signInAgainAdvice();
}

QString ClaudeOAuthProvider::renewalFailedHint(const std::exception_ptr& failure) const
{
    QString why;
    try {
        std::rethrow_exception(failure);
    } catch (const UsageProviderError& error) {
        why = error.kind() == UsageProviderError::Kind::BadResponse && error.status() > 0
            ? QStringLiteral("the sign-in server answered HTTP ") + QString::number(error.status())
            : error.code();
    } catch (const NetworkError&) {
        why = QStringLiteral("the sign-in server couldn't be reached");
    } catch (const DecodingError&) {
        why = QStringLiteral("the sign-in server's answer couldn't be read");
    } catch (...) {
        why = errorCode(failure);
    }
    return QStringLiteral("Claude Code's saved login has expired, and renewing it failed (") + why
        + QStringLiteral("). Tallyvane tries again at the next refresh; if it keeps failing, run `")
        + m_profile.loginCommand() + QStringLiteral("` and type /login.");
}

QCoro::Task<QString> ClaudeOAuthProvider::currentAccessToken()
{
    const std::shared_ptr<ClaudeKeychain> keychain = m_keychain;
    if (m_credentials && !m_credentials->isExpired(m_clock.now())) {
        auto checking = offThread([keychain] { return keychain->check(); });
        const ClaudeKeychain::ItemCheck item = (co_await checking).take();
        if (item.signedOut) {
            // Claude Code signed out since: so are we.
            m_credentials.reset();
            auto signingOut = offThread([keychain] { keychain->signOut(); });
            (co_await signingOut).take();
            throw UsageProviderError::needsAuth();
        }
        // Used only while Claude Code's item is the one it came with: a login Claude Code
        // wrote since (another account, a renewal of its own) is read before the next request.
        if (!item.stamp || item.stamp == m_credentialsStamp) {
            QString token = m_credentials->accessToken; // co_return moves what it is given
            co_return token;
        }
        m_credentials.reset();
    }

    // A renewal that finishes while this reading loads may rotate the refresh token it reads.
    const quint64 renewalsBefore = m_renewalsFinished;
    ClaudeKeychain::Source source = ClaudeKeychain::Source::Mirror;
    std::optional<QDateTime> itemStamp;
    auto loading = offThread([keychain, &source, &itemStamp] { return keychain->credentials(&source, &itemStamp); });
    ClaudeCredentials loaded = (co_await loading).take();
    qCDebug(Log::usage, "%s: read keyring token, expires %s", qUtf8Printable(m_id), printable(loaded.expiresAt));
    rememberAccount(loaded);
    if (source == ClaudeKeychain::Source::ClaudeCode)
        m_writeBackFailed = false; // Claude Code holds a login of its own again

    // A token the server refused (just now, or at an earlier reading) is never sent again.
    // Its refresh token is tried once; after that the card says the login was refused.
    if (m_refused && loaded.accessToken == m_refused->accessToken) {
        if (m_refused->renewalTried || !loaded.refreshToken)
            throw UsageProviderError::credentialExpired(refusedHint());
        m_refused->renewalTried = true;
        std::exception_ptr failure;
        try {
            const ClaudeCredentials renewed = co_await renewAndKeep(loaded, itemStamp);
            QString token = renewed.accessToken;
            co_return token;
        } catch (...) {
            failure = std::current_exception();
        }
        qCWarning(Log::usage, "%s: renewing the refused login failed: %s", qUtf8Printable(m_id),
                  qUtf8Printable(errorCode(failure)));
        throw UsageProviderError::credentialExpired(refusedHint());
    }
    m_refused.reset(); // a login the server has not refused

    for (bool readAgain = true;; readAgain = false) {
        if (!loaded.isExpired(m_clock.now())) {
            m_credentials = loaded;
            m_credentialsStamp = itemStamp;
            co_return loaded.accessToken;
        }
        if (!loaded.refreshToken)
            throw UsageProviderError::credentialExpired(expiredHint());

        // One renewal at a time: the token endpoint may rotate the refresh token, so a second
        // renewal with the old one would fail. A reading that finds one running awaits it.
        if (const std::shared_ptr<Renewal> running = m_renewal) {
            auto waiting = running->done;
            co_return (co_await waiting).take().accessToken;
        }
        // One finished while this reading loaded: what it read may be the login that renewal
        // replaced, so read again (once) rather than renew with a refresh token already used.
        if (!readAgain || m_renewalsFinished == renewalsBefore)
            break;
        if (m_credentials && !m_credentials->isExpired(m_clock.now())) {
            QString token = m_credentials->accessToken;
            co_return token;
        }
        auto reloading = offThread([keychain, &itemStamp] { return keychain->credentials(nullptr, &itemStamp); });
        loaded = (co_await reloading).take();
        rememberAccount(loaded);
    }

    const auto renewal = std::make_shared<Renewal>();
    renewal->promise.start();
    renewal->done = renewal->promise.future();
    m_renewal = renewal;
    OffThreadResult<ClaudeCredentials> outcome;
    try {
        outcome.value = co_await renewAndKeep(loaded, itemStamp);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    // Finished before any waiter resumes: a later reading sees the count, not the task.
    m_renewal.reset();
    ++m_renewalsFinished;
    renewal->promise.addResult(outcome);
    renewal->promise.finish();
    co_return outcome.take().accessToken;
}

QCoro::Task<ClaudeCredentials> ClaudeOAuthProvider::renewAndKeep(ClaudeCredentials loaded,
                                                                  std::optional<QDateTime> itemStamp)
{
    const std::shared_ptr<ClaudeKeychain> keychain = m_keychain;
    std::optional<ClaudeCredentials> renewed;
    std::exception_ptr failure;
    try {
        renewed = co_await renewLogin(loaded);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        bool needsAuth = false;
        bool told = false; // a failure that says what it is already (Claude Code renews it itself)
        try {
            std::rethrow_exception(failure);
        } catch (const UsageProviderError& error) {
            needsAuth = error.kind() == UsageProviderError::Kind::NeedsAuth;
            told = error.kind() == UsageProviderError::Kind::CredentialExpired && !error.text().isEmpty();
        } catch (...) {
        }
        if (needsAuth) {
            // The refresh token was refused: the saved login is no longer any good.
            auto forgetting = offThread([keychain] {
                keychain->invalidate();
                keychain->deleteMirror();
            });
            (co_await forgetting).take();
            throw UsageProviderError::credentialExpired(refusedHint());
        }
        qCWarning(Log::usage, "%s: token renewal failed: %s", qUtf8Printable(m_id), qUtf8Printable(errorCode(failure)));
        if (told)
            std::rethrow_exception(failure);
        throw UsageProviderError::credentialExpired(renewalFailedHint(failure));
    }

    // A renewal that succeeded is kept unless Claude Code wrote a usable login of its own
    // meanwhile: the old refresh token may no longer work.
    const ClaudeCredentials fresh = *renewed;
    auto keeping = offThread([keychain, fresh, loaded]() -> KeptLogin {
        const ClaudeKeychain::WriteBack written = keychain->writeBack(fresh, loaded);
        if (written == ClaudeKeychain::WriteBack::changed) {
            // Claude Code's file is left as it is; read what it holds now (a sign-out throws).
            keychain->invalidate();
            ClaudeCredentials current;
            try {
                current = keychain->readItem();
            } catch (const UsageProviderError& error) {
                if (error.kind() == UsageProviderError::Kind::NeedsAuth)
                    keychain->signOut();
                throw;
            }
            if (!current.isExpired(keychain->clock().now())) {
                keychain->writeMirror(current);
                return {written, current, keychain->stamp()};
            }
        }
        keychain->writeMirror(fresh);
        return {written, fresh, keychain->stamp()};
    });
    const KeptLogin kept = (co_await keeping).take();
    const bool written = kept.written == ClaudeKeychain::WriteBack::written;
    const bool theirs = kept.written == ClaudeKeychain::WriteBack::changed && kept.login != fresh;
    m_writeBackFailed = !written && !theirs;
    appendLoginLog(m_id + QStringLiteral(": renewed login ")
                   + (written  ? QStringLiteral("written back to Claude Code")
                      : theirs ? QStringLiteral("NOT written back — Claude Code wrote a newer one, which is used")
                               : QStringLiteral("NOT written back — Claude Code still holds the old one")));
    qCNotice(Log::usage) << QStringLiteral("%1: renewed the token, expires %2%3")
                                .arg(m_id, fresh.expiresAt.toString(Qt::ISODate),
                                     written ? QString()
                                     : theirs ? QStringLiteral(" — Claude Code wrote a newer login, using that")
                                              : QStringLiteral(" — could not write it back"));
    m_credentials = kept.login;
    // Claude Code's item as it stands after the write-back (unchanged when it failed).
    m_credentialsStamp = kept.itemStamp ? kept.itemStamp : itemStamp;
    co_return kept.login;
}

QCoro::Task<ClaudeCredentials> ClaudeOAuthProvider::renewLogin(ClaudeCredentials credentials)
{
    const std::function<bool()> isRunning = m_options.isClaudeCodeRunning;
    auto checking = offThread([isRunning] { return isRunning(); });
    if ((co_await checking).take()) {
        appendLoginLog(m_id + QStringLiteral(": skipped — Claude Code is running and renews its own login"));
        throw UsageProviderError::credentialExpired(
            QStringLiteral("Claude Code's saved login has expired. Claude Code is running and renews it itself; "
                           "the reading resumes once it has."));
    }
    std::optional<ClaudeCredentials> renewed;
    std::exception_ptr failure;
    try {
        renewed = co_await ClaudeTokenRefresh::refresh(credentials, m_network, m_tokenEndpoint, m_clock.now());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        appendLoginLog(m_id + QStringLiteral(": renewal failed — ") + errorCode(failure));
        std::rethrow_exception(failure);
    }
    appendLoginLog(m_id + QStringLiteral(": renewed — expires ") + ClaudeLoginLog::internetDateTime(renewed->expiresAt));
    co_return std::move(*renewed);
}

void ClaudeOAuthProvider::appendLoginLog(const QString& line) const
{
    ClaudeLoginLog::append(line, m_options.loginLogPath, m_clock.now());
}

// MARK: account, sign-in, forgetting

void ClaudeOAuthProvider::rememberAccount(const std::optional<ClaudeCredentials>& credentials)
{
    std::optional<ProviderAccount> account;
    if (credentials) {
        ProviderAccount value;
        value.plan = credentials->subscriptionType;
        value.source = m_profile.displayName();
        value.manageURL = Endpoints::join(Endpoints::claudeWeb(), QStringLiteral("/settings/usage"));
        account = value;
    }
    const bool changed = !m_accountKnown || account != m_account;
    m_account = account;
    m_accountKnown = true;
    if (changed && m_accountChanged)
        m_accountChanged();
}

void ClaudeOAuthProvider::loadAccountInBackground()
{
    if (m_accountLoading)
        return;
    m_accountLoading = true;
    const std::shared_ptr<ClaudeKeychain> keychain = m_keychain;
    auto* watcher = new QFutureWatcher<std::optional<ClaudeCredentials>>(m_context.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, m_context.get(), [this, watcher] {
        m_accountLoading = false;
        rememberAccount(watcher->result());
        watcher->deleteLater();
    });
    m_accountLoad = QtConcurrent::run([keychain]() -> std::optional<ClaudeCredentials> {
        try {
            return keychain->credentials();
        } catch (...) {
            return std::nullopt;
        }
    });
    watcher->setFuture(m_accountLoad);
}

std::optional<ProviderAccount> ClaudeOAuthProvider::account()
{
    if (!m_accountKnown)
        loadAccountInBackground();
    return m_account;
}

QCoro::Task<std::optional<ProviderAccount>> ClaudeOAuthProvider::settledAccount()
{
    if (!m_accountKnown) {
        loadAccountInBackground();
        const QFuture<std::optional<ClaudeCredentials>> load = m_accountLoad;
        const std::optional<ClaudeCredentials> credentials = co_await load;
        // The watcher may not have delivered yet; remembering twice announces one change.
        if (!m_accountKnown)
            rememberAccount(credentials);
    }
    std::optional<ProviderAccount> account = m_account;
    co_return account;
}

SignInRoute ClaudeOAuthProvider::signInRoute() const
{
    const std::optional<QString> cli = m_options.locateCli();
    if (!cli)
        return SignInRoute::guidance(QStringLiteral("Install Claude Code and run `") + m_profile.loginCommand()
                                     + QStringLiteral("` once — it signs in and refreshes the token this reads."));
    QMap<QString, QString> environment;
    if (!m_profile.isDefault())
        environment.insert(QStringLiteral("CLAUDE_CONFIG_DIR"), m_profile.configDirectory());
    return SignInRoute::background(*cli, {QStringLiteral("auth"), QStringLiteral("login"), QStringLiteral("--claudeai")},
                                   environment, m_profile.displayName());
}

void ClaudeOAuthProvider::forgetCredentials()
{
    // Off the GUI thread: deleting the mirror is a keyring call. The next fetch (a retry
    // follows at once) awaits it, so it never reads the mirror being deleted.
    //
    // The in-memory login is kept: it may be a renewal's result that exists nowhere else
    // (its write-back and mirror can fail, and the old refresh token is then spent), every
    // use of it first checks that Claude Code's item is unchanged (no sign-out, no new login),
    // and a refused token drops it.
    const std::shared_ptr<ClaudeKeychain> keychain = m_keychain;
    keychain->invalidate();
    m_forgetting = offThread([keychain] { keychain->deleteMirror(); });
    m_accountKnown = false;
}
