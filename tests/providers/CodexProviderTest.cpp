#include "AgentProviderFixture.h"

#include "providers/codex/CodexCredentials.h"
#include "providers/codex/CodexLocalProvider.h"
#include "providers/codex/CodexUsage.h"
#include "providers/ProviderPrinters.h"

#include <QFile>

namespace {

const QByteArray kGoodAnswer =
    R"({"rate_limit":{"primary_window":{"used_percent":42,"limit_window_seconds":18000,"reset_after_seconds":600},)"
    R"("secondary_window":{"used_percent":10,"limit_window_seconds":604800,"reset_at":1800086400}}})";

} // namespace

class CodexTest : public AgentProviderTest {
protected:
    QString authPath() const { return home.path() + "/.codex/auth.json"; }
    void writeAuth(const QString& accessToken, const QString& accountID = "acct-1", const QString& idToken = {})
    {
        home.write(".codex/auth.json", fixtures::codexAuth(accessToken, accountID, idToken));
    }
    QString tokenExpiringAt(qint64 secondsFromNow) const
    {
        return fixtures::jwt({{"exp", double(clock.now().toSecsSinceEpoch() + secondsFromNow)}});
    }
    std::unique_ptr<CodexLocalProvider> makeProvider()
    {
        return std::make_unique<CodexLocalProvider>(network, authPath(), archive, clock, server.baseUrl(), home.path());
    }
};

TEST_F(CodexTest, CredentialsFromTheAuthFile)
{
    const QDateTime now = clock.now();
    const struct {
        const char* name;
        QByteArray file;
        std::optional<UsageProviderError> error;
    } cases[] = {
        {"api key only", R"({"OPENAI_API_KEY":"sk-1"})", UsageProviderError::needsAuth()},
        {"not json", "tokens", UsageProviderError::needsAuth()},
        {"account id missing", R"({"tokens":{"access_token":"t"}})", UsageProviderError::needsAuth()},
        {"account id a number", R"({"tokens":{"access_token":"t","account_id":7}})", UsageProviderError::needsAuth()},
        {"blank token", fixtures::codexAuth(" \n\t", "a"), UsageProviderError::needsAuth()},
        {"control character", fixtures::codexAuth("tok\r\nX-Evil: 1", "a"), UsageProviderError::needsAuth()},
        {"control character in the account", fixtures::codexAuth("tok", "a\nb"), UsageProviderError::needsAuth()},
        {"expired exactly now", fixtures::codexAuth(tokenExpiringAt(0), "a"), UsageProviderError::credentialExpired(CodexCredentials::expiredHint)},
        {"valid one second more", fixtures::codexAuth(tokenExpiringAt(1), "a"), std::nullopt},
        {"not a token", fixtures::codexAuth("opaque-token", "a"), std::nullopt},
        {"exp as text", fixtures::codexAuth(fixtures::jwt({{"exp", "1"}}), "a"), std::nullopt},
    };
    for (const auto& c : cases) {
        home.write(".codex/auth.json", c.file);
        try {
            CodexCredentials::load(authPath(), now);
            EXPECT_FALSE(c.error) << c.name;
        } catch (const UsageProviderError& error) {
            ASSERT_TRUE(c.error) << c.name;
            EXPECT_EQ(error, *c.error) << c.name;
        }
    }

    // Values come back exactly as stored.
    writeAuth(" padded-token ", " acct ");
    const auto credential = CodexCredentials::load(authPath(), now);
    EXPECT_EQ(credential.accessToken, " padded-token ");
    EXPECT_EQ(credential.accountID, " acct ");

    // A symbolic link is not followed; a file past 4 MiB is not read.
    QFile::remove(authPath());
    const QString target = home.write("elsewhere.json", fixtures::codexAuth("t", "a"));
    ASSERT_TRUE(QFile::link(target, authPath()));
    EXPECT_THROW(CodexCredentials::load(authPath(), now), UsageProviderError);
    EXPECT_FALSE(CodexCredentials::account(authPath()));
    QFile::remove(authPath());
    QByteArray large = fixtures::codexAuth("t", "a");
    large.append(QByteArray(4 * 1024 * 1024 - large.size(), ' '));
    home.write(".codex/auth.json", large);
    EXPECT_NO_THROW(CodexCredentials::load(authPath(), now));
    home.write(".codex/auth.json", large + " ");
    EXPECT_THROW(CodexCredentials::load(authPath(), now), UsageProviderError);
}

TEST_F(CodexTest, TokenClaimsDecodeBase64UrlWithAnyPadding)
{
    const QString body1 = QString::fromLatin1(QByteArray(R"({"a":1})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString body2 = QString::fromLatin1(QByteArray(R"({"a":12})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    ASSERT_NE(body1.size() % 4, body2.size() % 4);
    EXPECT_EQ(CodexCredentials::tokenClaims("h." + body1 + ".s")->value("a").toInt(), 1);
    EXPECT_EQ(CodexCredentials::tokenClaims("h." + body2 + ".s")->value("a").toInt(), 12);
    EXPECT_FALSE(CodexCredentials::tokenClaims("h.abcde.s"));     // 4n+1 characters never decode
    EXPECT_FALSE(CodexCredentials::tokenClaims("no-dots"));
    EXPECT_FALSE(CodexCredentials::tokenClaims("h.W10.s"));       // [] is not an object
    EXPECT_FALSE(CodexCredentials::tokenClaims("h.e30*.s"));      // not Base64
}

TEST_F(CodexTest, AccountFromTheIdToken)
{
    const QString idToken = fixtures::jwt(
        {{"email", "dev@example.com"}, {CodexCredentials::openAIAuthClaim, QJsonObject{{"chatgpt_plan_type", "plus"}}}});
    writeAuth("t", "a", idToken);
    const auto account = CodexCredentials::account(authPath());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->label, "dev@example.com");
    EXPECT_EQ(account->plan, "plus");
    EXPECT_EQ(account->source, "Codex");
    EXPECT_EQ(account->manageURL->fragment(), "settings/Account");

    writeAuth("t", "a", fixtures::jwt({{"name", "x"}}));
    ASSERT_TRUE(CodexCredentials::account(authPath()));
    EXPECT_FALSE(CodexCredentials::account(authPath())->label);
    // Without an id token the access token is still a sign-in: an account, unnamed.
    writeAuth(tokenExpiringAt(100), "a");
    ASSERT_TRUE(CodexCredentials::account(authPath()));
    EXPECT_FALSE(CodexCredentials::account(authPath())->label);
    EXPECT_EQ(CodexCredentials::account(authPath())->detailParts(), "via Codex");
    home.write(".codex/auth.json", R"({"tokens":{"account_id":"a","id_token":")" + idToken.toUtf8() + R"("}})");
    EXPECT_FALSE(CodexCredentials::account(authPath()));
}

TEST_F(CodexTest, WindowsAndLabels)
{
    const QDateTime now = clock.now();
    const auto windows = CodexUsage::windows(kGoodAnswer, now);
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0].id, "primary");
    EXPECT_EQ(windows[0].label, "5h limit");
    EXPECT_DOUBLE_EQ(*windows[0].usedFraction, 0.42);
    EXPECT_EQ(*windows[0].resetsAt, now.addSecs(600));
    EXPECT_EQ(windows[1].label, "Weekly limit");
    EXPECT_EQ(*windows[1].resetsAt, QDateTime::fromSecsSinceEpoch(1'800'086'400, Qt::UTC));

    const struct {
        const char* id;
        double seconds;
        const char* label;
    } labels[] = {
        {"primary", 0, "Current session"},  {"secondary", 0, "Longer window"}, {"primary", 30, "0m limit"},
        {"primary", 300, "5m limit"},       {"primary", 18000, "5h limit"},    {"secondary", 129600, "2d limit"},
        {"secondary", 2592000, "Monthly limit"}, {"secondary", 2678400, "31d limit"},
        {"secondary", 1e300, "Longer window"},
    };
    for (const auto& c : labels)
        EXPECT_EQ(CodexUsage::windowLabel(c.id, c.seconds), c.label) << c.seconds;

    const struct {
        const char* body;
        std::optional<UsageProviderError> error;
        std::optional<double> fraction;
    } answers[] = {
        {"{}", UsageProviderError::notUsage(), {}},
        {R"({"rateLimit":{"primaryWindow":{"usedPercent":1}}})", UsageProviderError::notUsage(), {}},
        {R"({"rate_limit":{}})", UsageProviderError::nothingMetered("Codex reported no usage windows"), {}},
        {R"({"rate_limit":null})", UsageProviderError::nothingMetered("Codex reported no usage windows"), {}},
        {R"({"rate_limit":{"primary_window":{"limit_window_seconds":60},"secondary_window":)"
         R"({"used_percent":1,"limit_window_seconds":60}}})",
         UsageProviderError::notUsage(), {}},
        {R"({"rate_limit":{"primary_window":{"used_percent":1}}})", UsageProviderError::notUsage(), {}},
        {R"({"rate_limit":"x"})", UsageProviderError::notUsage(), {}},
        {"[]", UsageProviderError::notUsage(), {}},
        {R"({"rate_limit":{"primary_window":{"used_percent":150,"limit_window_seconds":60}}})", {}, 1.5},
        {R"({"rate_limit":{"primary_window":{"used_percent":-5,"limit_window_seconds":60}}})", {}, std::nullopt},
        {R"({"rate_limit":{"primary_window":{"used_percent":200000,"limit_window_seconds":60}}})", {}, std::nullopt},
    };
    for (const auto& c : answers) {
        try {
            const auto decoded = CodexUsage::windows(c.body, now);
            ASSERT_FALSE(c.error) << c.body;
            EXPECT_EQ(decoded.first().usedFraction, c.fraction) << c.body;
        } catch (const UsageProviderError& error) {
            ASSERT_TRUE(c.error) << c.body;
            EXPECT_EQ(error, *c.error) << c.body;
        }
    }
}

TEST_F(CodexTest, ReadsTheUsageEndpointWithTheCodexSignIn)
{
    const QString token = tokenExpiringAt(3600);
    writeAuth(token, "acct-9");
    server.enqueue("/backend-api/wham/usage", Reply::json(200, kGoodAnswer));
    auto provider = makeProvider();

    const ProviderSnapshot snapshot = snapshotOf(fetch(*provider));
    EXPECT_EQ(snapshot.id, "codex");
    EXPECT_EQ(snapshot.displayName, "Codex");
    EXPECT_EQ(snapshot.glyph, ProviderGlyph::OpenAI);
    EXPECT_EQ(snapshot.headlineID, "primary");
    EXPECT_EQ(ids(snapshot.windows), (QStringList{"primary", "secondary"}));

    ASSERT_EQ(server.requests().size(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/backend-api/wham/usage");
    EXPECT_EQ(request.header("authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(request.header("chatgpt-account-id"), "acct-9");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_EQ(request.header("cache-control"), "no-cache, no-store");
    EXPECT_FALSE(log.contains(token));
}

TEST_F(CodexTest, RefusedTokenIsAnExpiredCredentialAndOtherStatusesAreBadAnswers)
{
    writeAuth(tokenExpiringAt(3600));
    auto provider = makeProvider();
    server.enqueue(Reply::json(401, "{}"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::credentialExpired(CodexCredentials::expiredHint));
    server.enqueue(Reply::json(500, "{}"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::badResponse(500));
    server.enqueue(Reply::json(200, "not json"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::notUsage());

    writeAuth(tokenExpiringAt(0));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::credentialExpired(CodexCredentials::expiredHint));
    EXPECT_EQ(server.requests().size(), 3); // an expired token is not sent
}

TEST_F(CodexTest, RateLimitPausesForAtLeastAMinuteAndAtMostFifteen)
{
    writeAuth(tokenExpiringAt(10 * 86400));
    const struct {
        QByteArray retryAfter; // empty: no header
        double pause;
    } cases[] = {
        {"120", 120}, {"5", 60}, {"", 60}, {"soon", 60}, {httpDateIn(-600), 60}, {httpDateIn(600), 600},
        {" 300 \r", 300}, {"3600", 900}, {"1e12", 900}, {"99999999999999999999999", 900}, {"inf", 60},
    };
    for (const auto& c : cases) {
        defaults.clear();
        auto provider = makeProvider();
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!c.retryAfter.isEmpty())
            headers.append({"Retry-After", c.retryAfter});
        server.enqueue(Reply::json(429, "{}", headers));
        const UsageProviderError error = errorOf(fetch(*provider));
        EXPECT_EQ(error.kind(), UsageProviderError::Kind::RateLimited) << c.retryAfter.constData();
        EXPECT_NEAR(error.retryAfter(), c.pause, 1) << c.retryAfter.constData();
        EXPECT_EQ(storedBackoff("codex"), clock.now().addMSecs(qint64(c.pause * 1000))) << c.retryAfter.constData();
    }
}

TEST_F(CodexTest, APauseHoldsAcrossARelaunchAndAGoodReadingEndsIt)
{
    writeAuth(tokenExpiringAt(10 * 86400));
    auto provider = makeProvider();
    server.enqueue(Reply::json(429, "{}", {{"Retry-After", "120"}}));
    EXPECT_EQ(errorOf(fetch(*provider)).kind(), UsageProviderError::Kind::RateLimited);
    clock.advance(30'000);
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(90));

    auto relaunched = makeProvider();
    EXPECT_EQ(errorOf(fetch(*relaunched)), UsageProviderError::rateLimited(90));
    EXPECT_EQ(server.requests().size(), 1); // nothing sent while pausing

    clock.advance(90'000);
    server.enqueue(Reply::json(200, kGoodAnswer));
    snapshotOf(fetch(*relaunched));
    EXPECT_FALSE(defaults.contains("backoffUntil.codex"));
}
