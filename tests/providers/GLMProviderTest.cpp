#include "AgentProviderFixture.h"

#include "core/ErrorCode.h"
#include "providers/glm/GLMCredentials.h"
#include "providers/glm/GLMProvider.h"
#include "providers/glm/GLMUsage.h"
#include "providers/ProviderPrinters.h"

using GLMCredentials::Credential;

class GLMTest : public AgentProviderTest {
protected:
    GLMCredentials::Sources sources() const
    {
        return GLMCredentials::Sources::under(home.path(), home.path() + "/.local/share");
    }
    GLMCredentials::Bases bases() const { return {QUrl("https://intl.test"), QUrl("https://cn.test")}; }
    std::optional<Credential> load() const { return GLMCredentials::load(sources(), bases()); }
    std::unique_ptr<GLMProvider> makeProvider()
    {
        return std::make_unique<GLMProvider>(network, sources(), archive, clock,
                                             GLMCredentials::Bases{server.baseUrl(), server.baseUrl("/cn")});
    }
    static QByteArray claudeSettings(const char* env) { return QByteArray(R"({"env":{)") + env + "}}"; }

    static inline const QByteArray kQuota =
        R"({"code":200,"success":true,"data":{"level":"pro","limits":[)"
        R"({"type":"TOKENS_LIMIT","unit":6,"number":1,"percentage":40,"nextResetTime":1767225600000},)"
        R"({"type":"TOKENS_LIMIT","unit":3,"number":5,"percentage":12.5,"nextResetTime":1767225600000},)"
        R"({"type":"TIME_LIMIT","unit":5,"number":1,"percentage":3}]}})";
};

TEST_F(GLMTest, KeyDiscoveryFollowsTheSourceOrder)
{
    const struct {
        const char* name;
        QList<QPair<QString, QByteArray>> files;
        std::optional<Credential> expected;
    } cases[] = {
        {"nothing anywhere", {}, std::nullopt},
        {"claude auth token first",
         {{".claude/settings.json", claudeSettings(R"("ANTHROPIC_AUTH_TOKEN":"a","ANTHROPIC_API_KEY":"b","ANTHROPIC_BASE_URL":"https://api.z.ai/api/anthropic")")},
          {".zcode/v2/credentials.json", R"({"oauth:zai:access_token":"z"})"}},
         Credential{"a", GLMCredentials::Region::International, QUrl("https://intl.test"), "Claude Code"}},
        {"empty auth token falls back to the api key, mainland subdomain",
         {{".claude/settings.json", claudeSettings(R"("ANTHROPIC_AUTH_TOKEN":"","ANTHROPIC_API_KEY":"b","ANTHROPIC_BASE_URL":"https://x.bigmodel.cn/v4")")}},
         Credential{"b", GLMCredentials::Region::Mainland, QUrl("https://cn.test"), "Claude Code"}},
        {"claude key for another service is left alone",
         {{".claude/settings.json", claudeSettings(R"("ANTHROPIC_AUTH_TOKEN":"a","ANTHROPIC_BASE_URL":"https://api.anthropic.com")")},
          {".local/share/opencode/auth.json", R"({"zhipuai":"cn-key","zai":{"key":"k","apiKey":"intl-key"}})"}},
         Credential{"intl-key", GLMCredentials::Region::International, QUrl("https://intl.test"), "OpenCode"}},
        {"bare domain is not a platform host",
         {{".claude/settings.json", claudeSettings(R"("ANTHROPIC_AUTH_TOKEN":"a","ANTHROPIC_BASE_URL":"https://z.ai")")}},
         std::nullopt},
        {"claude key without a base",
         {{".claude/settings.json", claudeSettings(R"("ANTHROPIC_AUTH_TOKEN":"a")")}}, std::nullopt},
        {"zcode: a disabled first entry, the next one counts",
         {{".zcode/v2/config.json",
           R"({"provider":{"a-coding-plan":{"enabled":false,"options":{"apiKey":"off"}},)"
           R"("b-coding-plan-x":{"options":{"apiKey":"on","baseURL":"https://open.bigmodel.cn/api"}}}})"}},
         Credential{"on", GLMCredentials::Region::Mainland, QUrl("https://cn.test"), "ZCode"}},
        {"zcode: an entry with an invalid base gets the international base",
         {{".zcode/v2/config.json", R"({"provider":{"zai-coding-plan":{"enabled":"yes","options":{"apiKey":"k","baseURL":"::"}}}})"}},
         Credential{"k", GLMCredentials::Region::International, QUrl("https://intl.test"), "ZCode"}},
        {"zcode: an entry based on another service keeps its key",
         {{".zcode/v2/config.json", R"({"provider":{"other-coding-plan":{"options":{"apiKey":"theirs","baseURL":"https://api.other.com/v1"}}}})"},
          {".zcode/v2/credentials.json", R"({"oauth:zai:access_token":"z"})"}},
         Credential{"z", GLMCredentials::Region::International, QUrl("https://intl.test"), "ZCode"}},
        {"zcode: an encrypted value is skipped",
         {{".zcode/v2/credentials.json", R"({"oauth:zai:access_token":"enc:v1:abc"})"},
          {".local/share/opencode/auth.json", R"({"zhipu":{"auth_token":"t"}})"}},
         Credential{"t", GLMCredentials::Region::Mainland, QUrl("https://cn.test"), "OpenCode"}},
        {"a key with a line break is refused",
         {{".zcode/v2/credentials.json", "{\"oauth:zai:access_token\":\"a\\r\\nb\"}"},
          {".local/share/opencode/auth.json", R"({"z.ai":" "})"}},
         Credential{" ", GLMCredentials::Region::International, QUrl("https://intl.test"), "OpenCode"}},
    };
    for (const auto& c : cases) {
        TempHome fresh;
        for (const auto& [path, contents] : c.files)
            fresh.write(path, contents);
        const auto found = GLMCredentials::load(GLMCredentials::Sources::under(fresh.path(), fresh.path() + "/.local/share"), bases());
        EXPECT_EQ(found, c.expected) << c.name;
    }
}

TEST_F(GLMTest, QuotaAnswerDecoding)
{
    const GLMUsage::Reading reading = GLMUsage::parse(kQuota);
    EXPECT_EQ(reading.level, "pro");
    ASSERT_EQ(ids(reading.windows), (QStringList{"session", "weekly", "mcp"}));
    EXPECT_EQ(reading.windows[0].label, "Current session");
    EXPECT_DOUBLE_EQ(*reading.windows[0].usedFraction, 0.125);
    EXPECT_EQ(*reading.windows[0].resetsAt, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(reading.windows[1].label, "Weekly");
    EXPECT_EQ(reading.windows[2].label, "MCP (1 month)");

    const auto window = [](const char* limit) {
        const auto windows = GLMUsage::parse(QByteArray(R"({"data":{"limits":[)") + limit + "]}}").windows;
        return windows.isEmpty() ? std::pair<QString, QString>{} : std::pair{windows[0].id, windows[0].label};
    };
    EXPECT_EQ(window(R"({"type":"TOKENS","percentage":1})"), (std::pair<QString, QString>{"tokens", "Usage"}));
    EXPECT_EQ(window(R"({"percentage":1})"), (std::pair<QString, QString>{"unknown", "Usage"}));
    EXPECT_EQ(window(R"({"unit":3,"number":1,"percentage":1})"), (std::pair<QString, QString>{"window-3x1", "Usage (1 h)"}));
    EXPECT_EQ(window(R"({"unit":6,"number":2,"percentage":1})"), (std::pair<QString, QString>{"window-6x2", "Usage (2 wk)"}));
    EXPECT_EQ(window(R"({"unit":4,"number":1,"percentage":1})"), (std::pair<QString, QString>{"window-4x1", "Usage"}));
    // No percentage, no window; and an answer without any window meters nothing.
    EXPECT_THROW(window(R"({"unit":3,"number":5})"), UsageProviderError);

    const auto ordered = GLMUsage::parse(
        R"({"data":{"limits":[{"unit":6,"number":2,"percentage":1},{"type":"TIME_LIMIT","percentage":1},)"
        R"({"unit":6,"number":1,"percentage":1},{"unit":3,"number":5,"percentage":1},{"unit":3,"number":1,"percentage":1}]}})");
    EXPECT_EQ(ids(ordered.windows), (QStringList{"session", "weekly", "mcp", "window-3x1", "window-6x2"}));

    const auto fraction = [](const char* percentage) {
        return GLMUsage::parse(QByteArray(R"({"data":{"limits":[{"unit":3,"number":5,"percentage":)") + percentage + "}]}}")
            .windows.first()
            .usedFraction;
    };
    EXPECT_EQ(fraction("150"), 1.5);
    EXPECT_EQ(fraction("200000"), std::nullopt);
    EXPECT_EQ(fraction("-1"), std::nullopt);

    // Failures the answer reports itself, and what is decoded in spite of a code.
    const struct {
        const char* body;
        std::optional<UsageProviderError> error;
    } codes[] = {
        {R"({"code":401,"success":false})", UsageProviderError::needsAuth()},
        {R"({"code":403})", UsageProviderError::needsAuth()},
        {R"({"code":429})", UsageProviderError::rateLimited(0)},
        {R"({"code":500,"msg":"x"})", UsageProviderError::badResponse(500)},
        {R"({"code":500,"success":true,"data":{"limits":[{"unit":3,"number":5,"percentage":1}]}})", std::nullopt},
        // A reading with no limit in it says so; an answer without "data" and "limits" is none.
        {R"({"code":200,"success":false,"data":{"limits":[]}})",
         UsageProviderError::nothingMetered("GLM reports no usage limits for this key")},
        {R"({"code":500,"success":true})", UsageProviderError::notUsage()},
        {R"({"code":200,"success":true,"data":{"level":"pro"}})", UsageProviderError::notUsage()},
        {R"({"code":200,"success":true,"result":{"quota":[]}})", UsageProviderError::notUsage()},
        {R"({})", UsageProviderError::notUsage()},
        {"nope", UsageProviderError::notUsage()},
    };
    for (const auto& c : codes) {
        try {
            GLMUsage::parse(c.body);
            EXPECT_FALSE(c.error) << c.body;
        } catch (const UsageProviderError& error) {
            ASSERT_TRUE(c.error) << c.body;
            EXPECT_EQ(error, *c.error) << c.body;
        }
    }
    for (const char* malformed : {R"({"code":"200"})", R"({"data":{"limits":[{"unit":3.5}]}})", R"({"data":[]})"})
        EXPECT_THROW(GLMUsage::parse(malformed), DecodingError) << malformed;
}

TEST_F(GLMTest, ReadsTheQuotaWithTheKeyAsItIs)
{
    home.write(".zcode/v2/config.json", R"({"provider":{"zai-coding-plan":{"options":{"apiKey":"glm-key-1"}}}})");
    server.enqueue("/api/monitor/usage/quota/limit", Reply::json(200, kQuota));
    auto provider = makeProvider();
    const ProviderSnapshot snapshot = snapshotOf(fetch(*provider));
    EXPECT_EQ(snapshot.id, "glm");
    EXPECT_EQ(snapshot.displayName, "GLM");
    EXPECT_EQ(snapshot.headlineID, "session");
    EXPECT_EQ(snapshot.windows.size(), 3);

    ASSERT_EQ(server.requests().size(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.path, "/api/monitor/usage/quota/limit");
    EXPECT_EQ(request.header("authorization"), "glm-key-1");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_FALSE(log.contains("glm-key-1"));

    const auto account = settledAccount(*provider);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->source, "ZCode");
    EXPECT_EQ(account->plan, "pro");
    EXPECT_EQ(account->manageURL, QUrl("https://z.ai/manage-apikey/apikey-list"));

    // A mainland key goes to the mainland base.
    home.write(".local/share/opencode/auth.json", R"({"zhipuai":"cn-key"})");
    QFile::remove(home.path() + "/.zcode/v2/config.json");
    server.enqueue("/cn/api/monitor/usage/quota/limit",
                   Reply::json(200, R"({"data":{"limits":[{"unit":3,"number":5,"percentage":1}]}})"));
    EXPECT_EQ(snapshotOf(fetch(*provider)).windows.size(), 1);
    EXPECT_EQ(server.requests().last().path, "/cn/api/monitor/usage/quota/limit");
    EXPECT_EQ(GLMProvider::accountFor(*load(), std::nullopt).manageURL, QUrl("https://open.bigmodel.cn/usage"));
}

TEST_F(GLMTest, AuthFailuresAndBadAnswers)
{
    auto provider = makeProvider();
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth()); // no key anywhere
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(provider->signInRoute().kind, SignInRoute::Kind::Guidance);
    EXPECT_TRUE(provider->signInRoute().text.startsWith("Usage rides on a Z.ai GLM Coding Plan key"));

    home.write(".zcode/v2/credentials.json", R"({"oauth:zai:access_token":"k"})");
    server.enqueue(Reply::json(403, "{}"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());
    server.enqueue(Reply::json(200, R"({"code":401,"success":false})"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());
    server.enqueue(Reply::json(502, ""));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::badResponse(502));
    server.enqueue(Reply::json(200, "<html>"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::notUsage());
    EXPECT_EQ(provider->pause().consecutiveRateLimits(), 0);
}

TEST_F(GLMTest, RateLimitsBackOffExponentiallyToFifteenMinutes)
{
    home.write(".zcode/v2/credentials.json", R"({"oauth:zai:access_token":"k"})");
    auto provider = makeProvider();
    const double expected[] = {60, 120, 240, 480, 900, 900};
    for (const double delay : expected) {
        server.enqueue(Reply::json(429, "{}"));
        EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(delay));
        EXPECT_EQ(storedBackoff("glm"), clock.now().addSecs(qint64(delay)));
        clock.advance(qint64(delay * 1000));
    }

    // A good reading resets the count and removes the stored date.
    server.enqueue(Reply::json(200, kQuota));
    snapshotOf(fetch(*provider));
    EXPECT_EQ(provider->pause().consecutiveRateLimits(), 0);
    EXPECT_FALSE(defaults.contains("backoffUntil.glm"));

    // Retry-After wins when longer, up to 900 s, as with every provider; what is not a number
    // or date counts as 0.
    const struct {
        QByteArray retryAfter;
        double delay;
    } cases[] = {{"30", 60}, {"3600", 900}, {"1e12", 900}, {httpDateIn(600), 600}, {"\t120 ", 120}, {"later", 60}};
    for (const auto& c : cases) {
        defaults.clear();
        auto fresh = makeProvider();
        server.enqueue(Reply::json(429, "{}", {{"Retry-After", c.retryAfter}}));
        EXPECT_EQ(errorOf(fetch(*fresh)), UsageProviderError::rateLimited(c.delay)) << c.retryAfter.constData();
    }
}

TEST_F(GLMTest, BackOffSurvivesARelaunchAndTheAnswersOwn429PausesAlike)
{
    home.write(".zcode/v2/credentials.json", R"({"oauth:zai:access_token":"k"})");
    {
        auto provider = makeProvider();
        server.enqueue(Reply::json(429, "{}"));
        errorOf(fetch(*provider));
    }
    clock.advance(20'000);
    auto relaunched = makeProvider();
    EXPECT_EQ(errorOf(fetch(*relaunched)), UsageProviderError::rateLimited(40));
    EXPECT_EQ(server.requests().size(), 1);

    clock.advance(40'000);
    server.enqueue(Reply::json(200, R"({"code":429,"success":false})"));
    EXPECT_EQ(errorOf(fetch(*relaunched)), UsageProviderError::rateLimited(60));
    EXPECT_EQ(relaunched->pause().consecutiveRateLimits(), 1);
    EXPECT_EQ(errorOf(fetch(*relaunched)), UsageProviderError::rateLimited(60)); // held back
    clock.advance(60'000);
    server.enqueue(Reply::json(200, kQuota));
    snapshotOf(fetch(*relaunched));
    EXPECT_EQ(server.requests().size(), 3);
}
