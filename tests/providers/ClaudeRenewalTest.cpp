#include "ClaudeProviderFixture.h"
#include "FakeClaudeProcess.h"

#include "providers/claude/ClaudeCodeProcesses.h"
#include "providers/ProviderPrinters.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Our keyring and Claude Code's file (as routed for the provider), with a hook before each
// write into Claude Code's file and one after each read of our mirror.
class HookedKeychain final : public platform::Keychain {
public:
    explicit HookedKeychain(std::shared_ptr<platform::Keychain> inner) : m_inner(std::move(inner)) {}

    std::function<void()> beforeClaudeWrite;
    std::function<void()> afterMirrorRead;

    Result<std::vector<ItemInfo>> find(const QString& service, const std::optional<QString>& account) override
    {
        return m_inner->find(service, account);
    }
    Result<Secret> readItem(const QByteArray& ref, bool allowPrompt) override
    {
        const bool claude = ref.startsWith("claude-code-file:");
        auto result = m_inner->readItem(ref, allowPrompt);
        if (!claude && afterMirrorRead)
            afterMirrorRead();
        return result;
    }
    Status add(const QString& service, const QString& account, const QString& label, const QByteArray& secret,
               bool allowPrompt) override
    {
        return m_inner->add(service, account, label, secret, allowPrompt);
    }
    Status update(const QString& service, const QString& account, const QByteArray& secret, bool allowPrompt) override
    {
        if (service == "Claude Code-credentials" && beforeClaudeWrite)
            beforeClaudeWrite();
        return m_inner->update(service, account, secret, allowPrompt);
    }
    Status remove(const QString& service, const QString& account) override { return m_inner->remove(service, account); }

private:
    std::shared_ptr<platform::Keychain> m_inner;
};

QCoro::Task<void> fetchInto(ClaudeOAuthProvider* provider, QList<ProviderSnapshot>* results, QList<QString>* failures,
                            std::function<void()> finished)
{
    try {
        results->append(co_await provider->fetch());
    } catch (const UsageProviderError& error) {
        failures->append(error.code());
    }
    finished();
}

class ClaudeRenewalTest : public ClaudeProviderTest {
protected:
    void enqueueToken(int status, const QByteArray& body)
    {
        server.enqueue("/v1/oauth/token", LoopbackHttpServer::Reply::json(status, body));
    }
    QList<LoopbackHttpServer::Request> tokenRequests() const
    {
        QList<LoopbackHttpServer::Request> out;
        for (const auto& request : server.requests()) {
            if (request.path == "/v1/oauth/token")
                out.append(request);
        }
        return out;
    }
    QString expiredLogin()
    {
        return writeLogin(claudeLoginJson("sk-old", clock.now().addSecs(-60), QString("rt-old")));
    }
    static QStringList tokens() { return {"sk-old", "rt-old", "sk-new", "rt-new"}; }

    // A provider whose keyring and Claude Code file go through hooks.
    std::unique_ptr<ClaudeOAuthProvider> makeHooked()
    {
        const ClaudeProfile profile = ClaudeProfile::defaultProfile(home.path());
        hooks = std::make_shared<HookedKeychain>(ClaudeCodeCredentialFile::forProfiles(secrets, {profile}));
        auto keychain = std::make_shared<ClaudeKeychain>(profile.keychainService(), hooks, clock);
        return std::make_unique<ClaudeOAuthProvider>(profile, keychain, network, archive, clock, options());
    }

    std::shared_ptr<HookedKeychain> hooks;
};

} // namespace

TEST_F(ClaudeRenewalTest, RenewsAnExpiredLoginAndKeepsEveryKey)
{
    const QString file = expiredLogin();
    const QJsonObject before = jsonObject(readFile(file));
    enqueueToken(200, R"({"access_token":"sk-new","refresh_token":"rt-new","expires_in":28800})");
    enqueueUsage();
    auto provider = makeDefault();

    const ProviderSnapshot snapshot = snapshotOf(fetch(*provider));
    EXPECT_TRUE(snapshot.status.isOk());
    ASSERT_EQ(tokenRequests().size(), 1);
    EXPECT_EQ(jsonObject(tokenRequests()[0].body)["refresh_token"].toString(), "rt-old");
    ASSERT_EQ(usageRequests().size(), 1);
    EXPECT_EQ(usageRequests()[0].header("authorization"), "Bearer sk-new");

    // Written back into Claude Code's file with every other key, mode 0600, and mirrored.
    const QJsonObject after = jsonObject(readFile(file));
    QJsonObject expected = before;
    QJsonObject inner = expected["claudeAiOauth"].toObject();
    inner["accessToken"] = "sk-new";
    inner["refreshToken"] = "rt-new";
    inner["expiresAt"] = qint64(clock.now().addSecs(28800).toMSecsSinceEpoch());
    expected["claudeAiOauth"] = inner;
    EXPECT_EQ(after, expected);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(mirror()->accessToken, "sk-new");

    const QByteArray lines = loginLog();
    EXPECT_TRUE(lines.contains("  claude: renewed — expires "));
    EXPECT_TRUE(lines.contains("  claude: renewed login written back to Claude Code\n"));
    EXPECT_TRUE(log.contains("claude: renewed the token, expires "));
    expectNoSecretLogged(tokens());

    // The renewed login now serves without another renewal.
    enqueueUsage();
    snapshotOf(fetch(*provider));
    EXPECT_EQ(tokenRequests().size(), 1);
}

TEST_F(ClaudeRenewalTest, SkippedWhileClaudeCodeRuns)
{
    expiredLogin();
    QProcessEnvironment environment;
    environment.insert("PATH", "/usr/bin:/bin");
    FakeClaudeProcess claude(home.path() + "/fake", environment);
    const pid_t pid = claude.pid();
    isClaudeCodeRunning = [pid] {
        return ClaudeCodeProcesses::isClaudeCodeRunning(ClaudeCodeProcesses::candidates({pid}));
    };
    auto provider = makeDefault();

    EXPECT_EQ(errorOf(fetch(*provider)),
              UsageProviderError::credentialExpired("Claude Code's saved login has expired. Claude Code is running "
                                                    "and renews it itself; the reading resumes once it has."));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(loginLog().count("claude: skipped — Claude Code is running and renews its own login\n"), 1);
    EXPECT_TRUE(log.contains("claude: token renewal failed: credential_expired"));
    expectNoSecretLogged(tokens());
}

TEST_F(ClaudeRenewalTest, ARefusedRenewalSaysTheLoginWasRefused)
{
    expiredLogin();
    enqueueToken(400, R"({"error":"invalid_grant"})");
    auto provider = makeDefault();
    EXPECT_EQ(errorOf(fetch(*provider)),
              UsageProviderError::credentialExpired(
                  "Claude refused the login Claude Code saved. Sign in again: run `claude` and type /login."));
    EXPECT_FALSE(mirror());
    EXPECT_TRUE(usageRequests().isEmpty());
    EXPECT_TRUE(loginLog().contains("claude: renewal failed — authentication_required\n"));
    EXPECT_TRUE(log.contains("token refresh answered 400"));
}

TEST_F(ClaudeRenewalTest, AFailedRenewalIsAnExpiredLogin)
{
    expiredLogin();
    enqueueToken(503, "{}");
    auto provider = makeDefault();
    EXPECT_EQ(errorOf(fetch(*provider)).kind(), UsageProviderError::Kind::CredentialExpired);
    EXPECT_TRUE(loginLog().contains("claude: renewal failed — http_503\n"));
    EXPECT_TRUE(log.contains("claude: token renewal failed: http_503"));

    // An absurd lifetime is a bad answer, never a login that expires at once.
    enqueueToken(200, R"({"access_token":"sk-new","expires_in":0})");
    EXPECT_TRUE(errorOf(fetch(*provider)).text().contains("renewing it failed (the sign-in server's answer couldn't be read)"));
    EXPECT_TRUE(usageRequests().isEmpty());
    EXPECT_EQ(ClaudeCredentials::decode(readFile(home.path() + "/.claude/.credentials.json"))->accessToken, "sk-old");
}

TEST_F(ClaudeRenewalTest, AFailedWriteBackIsToldOnceBesideTheWindows)
{
    // Claude Code's login is a symbolic link we will not replace; our newer mirror holds
    // the same expired login, so the renewal starts from the mirror.
    const QString target = home.write("elsewhere/credentials.json",
                                      claudeLoginJson("sk-old", clock.now().addSecs(-60), QString("rt-old")));
    QDir(home.path()).mkpath(".claude");
    ASSERT_TRUE(QFile::link(target, home.path() + "/.claude/.credentials.json"));
    secrets->insert({ClaudeKeychain::mirrorService, "Claude Code-credentials", "Tallyvane — Claude",
                     claudeLoginJson("sk-old", clock.now().addSecs(-60), QString("rt-old")),
                     QDateTime::currentDateTimeUtc().addSecs(60), false});
    enqueueToken(200, R"({"access_token":"sk-new","refresh_token":"rt-new","expires_in":3600})");
    enqueueUsage();
    auto provider = makeDefault();

    const ProviderSnapshot snapshot = snapshotOf(fetch(*provider));
    EXPECT_EQ(snapshot.status.kind, ProviderStatus::Kind::Ok);
    ASSERT_TRUE(snapshot.notice);
    EXPECT_TRUE(snapshot.notice->contains("couldn't save it for Claude Code"));
    EXPECT_EQ(snapshot.windows.size(), 2); // the reading itself goes on with the renewed token
    EXPECT_EQ(usageRequests()[0].header("authorization"), "Bearer sk-new");
    EXPECT_EQ(mirror()->accessToken, "sk-new"); // the rotated refresh token is kept
    EXPECT_EQ(mirror()->refreshToken, "rt-new");
    EXPECT_TRUE(loginLog().contains("claude: renewed login NOT written back — Claude Code still holds the old one\n"));
    EXPECT_TRUE(log.contains(" — could not write it back"));
    EXPECT_EQ(ClaudeCredentials::decode(readFile(target))->accessToken, "sk-old");
    expectNoSecretLogged(tokens());

    // The next reading, with the still-valid renewed token, tells it no more.
    enqueueUsage();
    const ProviderSnapshot next = snapshotOf(fetch(*provider));
    EXPECT_EQ(next.windows.size(), 2);
    EXPECT_FALSE(next.notice);
}

TEST_F(ClaudeRenewalTest, ConcurrentReadingsShareOneRenewal)
{
    expiredLogin();
    server.enqueue("/v1/oauth/token",
                   {200, R"({"access_token":"sk-new","refresh_token":"rt-new","expires_in":3600})",
                    {{"Content-Type", "application/json"}}, 150});
    enqueueUsage();
    enqueueUsage();
    auto provider = makeDefault();

    QEventLoop loop;
    int done = 0;
    QList<ProviderSnapshot> results;
    for (int i = 0; i < 2; ++i) {
        QCoro::connect(provider->fetch(), &loop, [&](const ProviderSnapshot& snapshot) {
            results.append(snapshot);
            if (++done == 2)
                loop.quit();
        });
    }
    QTimer::singleShot(4000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(tokenRequests().size(), 1);
    ASSERT_EQ(usageRequests().size(), 2);
    EXPECT_EQ(usageRequests()[0].header("authorization"), "Bearer sk-new");
    EXPECT_EQ(usageRequests()[1].header("authorization"), "Bearer sk-new");
}

TEST_F(ClaudeRenewalTest, AReadingThatLoadedBeforeARenewalFinishedUsesItsResult)
{
    // Both readings load the expired login from the mirror; one of them is held right after
    // its read until the other has renewed, written back and finished. The held one then
    // arrives just after the renewal completed, with the refresh token it rotated out.
    const QByteArray old = claudeLoginJson("sk-old", clock.now().addSecs(-60), QString("rt-old"));
    writeLogin(old);
    secrets->insert({ClaudeKeychain::mirrorService, "Claude Code-credentials", "Tallyvane — Claude", old,
                     QDateTime::currentDateTimeUtc().addSecs(60), false});
    enqueueToken(200, R"({"access_token":"sk-new","refresh_token":"rt-new","expires_in":3600})");
    enqueueToken(400, R"({"error":"invalid_grant"})");
    enqueueUsage();
    enqueueUsage();
    auto provider = makeHooked();
    QSemaphore release;
    std::atomic<bool> holding = true;
    hooks->afterMirrorRead = [&] {
        if (holding.exchange(false))
            release.acquire();
    };

    QEventLoop loop;
    QList<ProviderSnapshot> results;
    QList<QString> failures;
    const auto finished = [&] {
        if (results.size() + failures.size() == 1)
            release.release(); // the first reading is done: let the held one go on
        else
            loop.quit();
    };
    for (int i = 0; i < 2; ++i)
        QCoro::connect(fetchInto(provider.get(), &results, &failures, finished), &loop, [] {});
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(", ").toStdString();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(tokenRequests().size(), 1);
    ASSERT_EQ(usageRequests().size(), 2);
    EXPECT_EQ(usageRequests()[1].header("authorization"), "Bearer sk-new");
    EXPECT_EQ(mirror()->refreshToken, "rt-new");
}

TEST_F(ClaudeRenewalTest, ALoginChangedBeforeTheWriteBackIsKept)
{
    // Claude Code rewrites (or the user removes) the login between our read and the write-back:
    // during the token round trip, or just before the replace.
    struct Case {
        const char* name;
        bool duringRoundTrip;
        bool removed;
    };
    const Case cases[] = {
        {"rewritten during the round trip", true, false},
        {"rewritten just before the replace", false, false},
        {"removed during the round trip", true, true},
        {"removed just before the replace", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        secrets->remove(ClaudeKeychain::mirrorService, "Claude Code-credentials");
        const QString file = expiredLogin();
        const QByteArray theirs = claudeLoginJson("sk-cc", clock.now().addSecs(7200), QString("rt-cc"));
        const auto change = [&] {
            if (c.removed)
                QFile::remove(file);
            else
                writeLogin(theirs);
        };
        enqueueToken(200, R"({"access_token":"sk-new","refresh_token":"rt-new","expires_in":3600})");
        enqueueUsage();
        auto provider = makeHooked();
        isClaudeCodeRunning = [&] { // asked just before the token request goes out
            if (c.duringRoundTrip)
                change();
            return false;
        };
        hooks->beforeClaudeWrite = [&] {
            if (!c.duringRoundTrip)
                change();
        };

        const Outcome outcome = fetch(*provider);
        ASSERT_EQ(tokenRequests().size(), 1);
        if (c.removed) {
            EXPECT_EQ(errorOf(outcome), UsageProviderError::needsAuth());
            EXPECT_FALSE(QFileInfo::exists(file)); // never brought back
            EXPECT_FALSE(mirror());
            continue;
        }
        const ProviderSnapshot snapshot = snapshotOf(outcome);
        EXPECT_TRUE(snapshot.status.isOk()) << snapshot.status.text.toStdString();
        EXPECT_EQ(readFile(file), theirs);
        ASSERT_EQ(usageRequests().size(), 1);
        EXPECT_EQ(usageRequests()[0].header("authorization"), "Bearer sk-cc");
        EXPECT_EQ(mirror()->accessToken, "sk-cc");
        EXPECT_TRUE(loginLog().contains("claude: renewed login NOT written back — Claude Code wrote a newer one"));
    }
}
