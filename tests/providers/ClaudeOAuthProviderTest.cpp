#include "ClaudeProviderFixture.h"

#include "providers/claude/ClaudeProviders.h"
#include "usage/CommandLineLocator.h"
#include "providers/ProviderPrinters.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

TEST_F(ClaudeProviderTest, SendsTheExactRequestAndReadsTheWindows)
{
    writeLogin(claudeLoginJson("sk-test-123", clock.now().addSecs(3600)));
    enqueueUsage();
    auto provider = makeDefault();
    EXPECT_EQ(provider->id(), "claude");
    EXPECT_EQ(provider->displayName(), "Claude");

    const ProviderSnapshot snapshot = snapshotOf(fetch(*provider));
    EXPECT_EQ(snapshot.id, "claude");
    EXPECT_EQ(snapshot.displayName, "Claude");
    EXPECT_EQ(snapshot.glyph, ProviderGlyph::Claude);
    EXPECT_TRUE(snapshot.status.isOk());
    ASSERT_EQ(snapshot.windows.size(), 2);
    EXPECT_EQ(snapshot.windows[0].label, "Current session");
    EXPECT_EQ(snapshot.windows[1].label, "All models");
    EXPECT_EQ(snapshot.headlineID, "session");

    ASSERT_EQ(server.requests().size(), 1);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/oauth/usage");
    EXPECT_EQ(request.header("authorization"), "Bearer sk-test-123");
    EXPECT_EQ(request.header("anthropic-beta"), "oauth-2025-04-20");
    EXPECT_TRUE(request.body.isEmpty());

    // A second reading uses the login in memory.
    enqueueUsage();
    snapshotOf(fetch(*provider));
    EXPECT_EQ(usageRequests().size(), 2);
    expectNoSecretLogged({"sk-test-123", "rt-1"});
}

TEST_F(ClaudeProviderTest, RateLimitsBackOffExponentially)
{
    writeLogin(claudeLoginJson("sk-1", clock.now().addSecs(86400)));
    auto provider = makeDefault();
    const double expected[] = {60, 120, 240, 480, 900, 900};
    for (const double delay : expected) {
        enqueueUsage(429, "{}");
        EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(delay));
        EXPECT_EQ(archive.backoffUntil("claude", clock.now()), clock.now().addMSecs(qint64(delay * 1000)));
        // Within the pause nothing is sent.
        const qsizetype sent = server.requests().size();
        clock.advance(qint64(delay * 1000) - 10'000);
        EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(10));
        EXPECT_EQ(server.requests().size(), sent);
        clock.advance(10'000);
    }
    EXPECT_TRUE(log.contains("rate limited (1x), next attempt in 60s"));
    EXPECT_TRUE(log.contains("rate limited (6x), next attempt in 900s"));

    // A good reading clears the count and the stored date.
    enqueueUsage();
    snapshotOf(fetch(*provider));
    EXPECT_FALSE(archive.backoffUntil("claude", clock.now()));
    EXPECT_FALSE(defaults.contains(archive.backoffKeyFor("claude")));
    enqueueUsage(429, "{}", {{"Retry-After", "300"}});
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(300));
}

TEST_F(ClaudeProviderTest, AStoredBackOffSurvivesARelaunch)
{
    writeLogin(claudeLoginJson("sk-1", clock.now().addSecs(3600)));
    archive.setBackoffUntil(clock.now().addSecs(100), "claude");
    auto provider = makeDefault();
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(100));
    EXPECT_TRUE(server.requests().isEmpty());

    // A day's pause an earlier version stored is cut to 900 s from the relaunch.
    archive.setBackoffUntil(clock.now().addSecs(86400), "claude");
    auto relaunched = makeDefault();
    EXPECT_EQ(errorOf(fetch(*relaunched)), UsageProviderError::rateLimited(900));
    EXPECT_EQ(archive.backoffUntil("claude", clock.now()), clock.now().addSecs(900));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ClaudeProviderTest, ARefusedTokenIsRenewedOnceAndRetried)
{
    writeLogin(claudeLoginJson("sk-1", clock.now().addSecs(3600)));
    enqueueUsage(401, "{}");
    server.enqueue("/v1/oauth/token",
                   LoopbackHttpServer::Reply::json(200, R"({"access_token":"sk-2","refresh_token":"rt-2","expires_in":3600})"));
    enqueueUsage();
    auto provider = makeDefault();
    EXPECT_TRUE(snapshotOf(fetch(*provider)).status.isOk());
    ASSERT_EQ(usageRequests().size(), 2);
    EXPECT_EQ(usageRequests()[1].header("authorization"), "Bearer sk-2");
    ASSERT_TRUE(mirror()); // written again with the renewed login
    EXPECT_EQ(mirror()->accessToken, "sk-2");
}

TEST_F(ClaudeProviderTest, ARefusedTokenThatCannotBeRenewedSaysSo)
{
    // The file still holds the refused token: it is not sent again; its renewal (nothing
    // answers at the token endpoint) fails, and the card says the saved login was refused.
    writeLogin(claudeLoginJson("sk-1", clock.now().addSecs(3600)));
    enqueueUsage(403, "{}");
    auto provider = makeDefault();
    const UsageProviderError refused = UsageProviderError::credentialExpired(
        "Claude refused the login Claude Code saved. Sign in again: run `claude` and type /login.");
    EXPECT_EQ(errorOf(fetch(*provider)), refused);
    EXPECT_EQ(errorOf(fetch(*provider)), refused);
    EXPECT_EQ(usageRequests().size(), 1);
}

TEST_F(ClaudeProviderTest, AnswersThatAreNoReading)
{
    writeLogin(claudeLoginJson("sk-1", clock.now().addSecs(3600)));
    auto provider = makeDefault();
    enqueueUsage(200, "{}");
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::notUsage());
    enqueueUsage(200, "<html>Down for maintenance</html>");
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::notUsage());
    enqueueUsage(500, "{}");
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::badResponse(500));
    EXPECT_FALSE(archive.backoffUntil("claude", clock.now()));
    // An answer that lists no limit at all is no reading to show in place of the last one.
    enqueueUsage(200, R"({"limits":[]})");
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::noLimits());
    // Windows that have not started yet are a reading: there is nothing used.
    enqueueUsage(200, R"({"five_hour":{"utilization":0,"resets_at":null}})");
    const ProviderSnapshot notStarted = snapshotOf(fetch(*provider));
    EXPECT_TRUE(notStarted.status.isOk());
    EXPECT_TRUE(notStarted.windows.isEmpty());
    EXPECT_FALSE(notStarted.headlineID);
    enqueueUsage(200, R"({"five_hour":{"utilization":"12"}})");
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::notUsage());
}

TEST_F(ClaudeProviderTest, AnExpiredLoginWithoutRefreshTokenIsExpired)
{
    writeLogin(claudeLoginJson("sk-1", clock.now().addSecs(-1), std::nullopt));
    auto provider = makeDefault();
    EXPECT_EQ(errorOf(fetch(*provider)),
              UsageProviderError::credentialExpired("Claude Code's saved login has expired and can't be renewed. "
                                                    "Sign in again: run `claude` and type /login."));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ClaudeProviderTest, ATokenWithControlCharactersIsNeverSent)
{
    writeLogin(R"({"claudeAiOauth":{"accessToken":"sk-1\r\nX-Injected: yes","expiresAt":9999999999999}})");
    auto provider = makeDefault();
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ClaudeProviderTest, ClaudeCodeSigningOutSignsUsOut)
{
    const QString file = writeLogin(claudeLoginJson("sk-1", clock.now().addSecs(3600)));
    auto provider = makeDefault();
    enqueueUsage();
    snapshotOf(fetch(*provider));
    ASSERT_TRUE(mirror());

    QFile::remove(file);
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());
    EXPECT_FALSE(mirror());
    EXPECT_EQ(usageRequests().size(), 1);
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());
}

TEST_F(ClaudeProviderTest, ProfilesReadTheirOwnLoginsInOrder)
{
    writeLogin(claudeLoginJson("sk-default", clock.now().addSecs(3600)));
    writeLogin(claudeLoginJson("sk-work", clock.now().addSecs(3600), QString("rt-work"), "pro"), ".claude-work");
    home.write(".claude-work/settings.json", "{}");
    const QList<ClaudeProfile> profiles = ClaudeProfile::discover(home.path());
    ASSERT_EQ(profiles.size(), 2);

    const auto providers = makeClaudeProviders(profiles, secrets, network, archive, clock, options());
    ASSERT_EQ(providers.size(), 2u);
    EXPECT_EQ(providers[0]->id(), "claude");
    EXPECT_EQ(providers[1]->id(), "claude-work");
    EXPECT_EQ(providers[1]->displayName(), "Claude (work)");

    // Every reading sends its profile's token, however many came before: the cached login
    // must not be given away by the first readings.
    const char* tokens[] = {"Bearer sk-default", "Bearer sk-work"};
    const QStringList sources{"Claude Code", "Claude Code in ~/.claude-work"};
    for (int round = 0; round < 4; ++round) {
        for (size_t i = 0; i < providers.size(); ++i) {
            enqueueUsage();
            EXPECT_EQ(snapshotOf(fetch(*providers[i])).id, providers[i]->id()) << "round " << round;
            const auto account = tvtest::await(providers[i]->settledAccount());
            ASSERT_TRUE(account) << "round " << round;
            EXPECT_EQ(account->source, sources[qsizetype(i)]) << "round " << round;
        }
        const auto requests = usageRequests();
        ASSERT_EQ(requests.size(), 2 * (round + 1));
        EXPECT_EQ(requests[2 * round].header("authorization"), tokens[0]) << "round " << round;
        EXPECT_EQ(requests[2 * round + 1].header("authorization"), tokens[1]) << "round " << round;
    }
    EXPECT_EQ(mirror(profiles[1].keychainService())->accessToken, "sk-work");
    EXPECT_EQ(mirror()->accessToken, "sk-default");
}

TEST_F(ClaudeProviderTest, TheAccountIsReadOffTheGuiThreadAndCached)
{
    writeLogin(claudeLoginJson("sk-1", clock.now().addSecs(3600), QString("rt"), "max"));
    auto provider = makeDefault();
    QEventLoop loop;
    int changes = 0;
    provider->setAccountChanged([&] {
        ++changes;
        loop.quit();
    });
    EXPECT_FALSE(provider->account()); // not known yet: a background read starts
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(changes, 1);
    const auto account = provider->account();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->plan, "max");
    EXPECT_EQ(account->source, "Claude Code");
    EXPECT_FALSE(account->label);
    EXPECT_EQ(account->manageURL, QUrl("https://claude.ai/settings/usage"));
}

TEST_F(ClaudeProviderTest, SignInRoute)
{
    QDir(home.path()).mkpath(".claude-work/sessions");
    const auto profiles = ClaudeProfile::discover(home.path());

    SignInRoute route = makeProvider(profiles[1], profiles)->signInRoute();
    EXPECT_EQ(route.kind, SignInRoute::Kind::Guidance);
    EXPECT_EQ(route.text, "Install Claude Code and run `CLAUDE_CONFIG_DIR=~/.claude-work claude` once — it signs "
                          "in and refreshes the token this reads.");

    installedCli = home.path() + "/.local/bin/claude";
    route = makeProvider(profiles[1], profiles)->signInRoute();
    EXPECT_EQ(route.kind, SignInRoute::Kind::Background);
    EXPECT_EQ(route.executable, *installedCli);
    EXPECT_EQ(route.arguments, (QStringList{"auth", "login", "--claudeai"}));
    EXPECT_EQ(route.environment.value("CLAUDE_CONFIG_DIR"), profiles[1].configDirectory());
    EXPECT_EQ(route.name, "Claude Code in ~/.claude-work");
}
