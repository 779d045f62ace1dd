#include "AgentProviderFixture.h"

#include "providers/grok/GrokCredentials.h"
#include "providers/grok/GrokLocalProvider.h"
#include "core/ErrorCode.h"
#include "providers/ProviderPrinters.h"

#include <QJsonDocument>

class GrokTest : public AgentProviderTest {
protected:
    QString authPath() const { return home.path() + "/.grok/auth.json"; }
    std::unique_ptr<GrokLocalProvider> makeProvider()
    {
        return std::make_unique<GrokLocalProvider>(network, authPath(), archive, clock, server.baseUrl(), home.path());
    }
    QJsonObject entry(const QString& key, std::optional<qint64> expiresIn, const QString& email = {}) const
    {
        QJsonObject object{{"key", key}, {"oidc_issuer", "https://auth.x.ai"}};
        if (expiresIn)
            object.insert("expires_at", clock.now().addSecs(*expiresIn).toString(Qt::ISODate));
        if (!email.isEmpty())
            object.insert("email", email);
        return object;
    }
    void writeAuth(const QJsonObject& root) { home.write(".grok/auth.json", QJsonDocument(root).toJson()); }
};

TEST_F(GrokTest, TheSignInEntryOfTheXaiIssuer)
{
    const QDateTime now = clock.now();
    // No expiry: valid for 30 days from the read.
    writeAuth({{"https://auth.x.ai::cli", entry("k0", std::nullopt, "dev@example.com")}});
    GrokCredentials credentials = GrokCredentials::load(authPath(), now);
    EXPECT_EQ(credentials.accessToken, "k0");
    EXPECT_EQ(credentials.expiresAt, now.addSecs(2'592'000));
    EXPECT_EQ(credentials.email, "dev@example.com");

    // The first expired, the second valid: the second. Both expired: the first.
    writeAuth({{"a", entry("old", -10)}, {"b", entry("new", 3600)}, {"c", QJsonObject{{"key", "other-issuer"}}}});
    EXPECT_EQ(GrokCredentials::load(authPath(), now).accessToken, "new");
    writeAuth({{"a", entry("old", -10)}, {"b", entry("older", -20)}});
    EXPECT_EQ(GrokCredentials::load(authPath(), now).accessToken, "old");
    writeAuth({{"a", entry("now", 0)}});
    EXPECT_EQ(GrokCredentials::load(authPath(), now).expiresAt, now);

    for (const QJsonObject& root : {QJsonObject{{"a", QJsonObject{{"key", "k"}}}},
                                    QJsonObject{{"a", entry("", 3600)}},
                                    QJsonObject{{"a", entry("k\r\nX: 1", 3600)}},
                                    QJsonObject{{"https://auth.x.ai", "not an object"}}}) {
        writeAuth(root);
        EXPECT_THROW(GrokCredentials::load(authPath(), now), UsageProviderError);
    }

    EXPECT_EQ(GrokCredentials::parseDate("2026-01-01T00:00:00.5Z"),
              QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0, 500), Qt::UTC));
    EXPECT_EQ(GrokCredentials::parseDate("2026-01-01T02:00:00+02:00"), QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_FALSE(GrokCredentials::parseDate("2026-01-01"));
    EXPECT_FALSE(GrokCredentials::parseDate(12));
}

TEST_F(GrokTest, BillingWindows)
{
    const QDateTime end(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC);
    const auto credits = GrokLocalProvider::parseBilling(
        R"({"config":{"currentPeriod":{"end":"2026-02-01T00:00:00Z"},"creditUsagePercent":42.5,)"
        R"("productUsage":[{"product":"GrokBuild","usagePercent":1}]}})");
    ASSERT_EQ(credits.size(), 1);
    EXPECT_EQ(credits[0].id, "credits");
    EXPECT_EQ(credits[0].label, "Grok Build");
    EXPECT_DOUBLE_EQ(*credits[0].usedFraction, 0.425);
    EXPECT_EQ(credits[0].resetsAt, end);

    const auto products = GrokLocalProvider::parseBilling(
        R"({"config":{"billingPeriodEnd":"2026-02-01T00:00:00.000Z","productUsage":[{"product":"A","usagePercent":10},)"
        R"({"product":"Skipped","usagePercent":"20"},{"usagePercent":30},{"product":"B","usagePercent":20}]}})");
    EXPECT_EQ(ids(products), (QStringList{"credits", "Usage", "B"}));
    EXPECT_EQ(products[0].label, "A");
    EXPECT_DOUBLE_EQ(*products[2].usedFraction, 0.2);
    EXPECT_EQ(products[2].resetsAt, end);

    for (const char* share : {"-5", "200000"}) {
        const auto window = GrokLocalProvider::parseBilling(
            QString::fromLatin1(R"({"config":{"creditUsagePercent":%1}})").arg(QLatin1String(share)));
        EXPECT_EQ(window.first().label, "Grok Build");
        EXPECT_FALSE(window.first().usedFraction) << share;
    }

    // Every form the billing answer names a product in reads as words, never as the raw id.
    for (const auto& [product, label] : {std::pair{"GrokBuild", "Grok Build"}, std::pair{"grok-build", "Grok Build"},
                                         std::pair{"grok_code", "Grok Code"}, std::pair{"grokCode", "Grok Code"},
                                         std::pair{"ABC", "A B C"}, std::pair{"-", "-"}})
        EXPECT_EQ(GrokLocalProvider::productLabel(QString::fromLatin1(product)), QString::fromLatin1(label)) << product;

    const struct {
        const char* body;
        UsageProviderError error;
    } failures[] = {
        {"nope", UsageProviderError::notUsage()},
        {R"({"credits":1})", UsageProviderError::notUsage()},
        {R"({"config":{"productUsage":[{"product":"A","usagePercent":"1"}]}})",
         UsageProviderError::nothingMetered("Grok has nothing metered on this account yet")},
    };
    for (const auto& c : failures) {
        try {
            GrokLocalProvider::parseBilling(QString::fromUtf8(c.body));
            ADD_FAILURE() << c.body;
        } catch (const UsageProviderError& error) {
            EXPECT_EQ(error, c.error) << c.body;
        }
    }
}

TEST_F(GrokTest, ReadsTheCreditsWithTheCliToken)
{
    writeAuth({{"https://auth.x.ai::cli", entry("grok-secret", 3600, "dev@example.com")}});
    server.enqueue("/v1/billing", Reply::json(200, R"({"config":{"creditUsagePercent":10}})"));
    auto provider = makeProvider();
    const ProviderSnapshot snapshot = snapshotOf(fetch(*provider));
    EXPECT_EQ(snapshot.id, "grok");
    EXPECT_EQ(snapshot.glyph, ProviderGlyph::Grok);
    EXPECT_EQ(snapshot.headlineID, "credits");

    ASSERT_EQ(server.requests().size(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.path, "/v1/billing?format=credits");
    EXPECT_EQ(request.header("authorization"), "Bearer grok-secret");
    EXPECT_EQ(request.header("x-xai-token-auth"), "xai-grok-cli");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_FALSE(log.contains("grok-secret"));

    const auto account = settledAccount(*provider);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->label, "dev@example.com");
    EXPECT_EQ(account->source, "Grok");
    EXPECT_EQ(account->manageURL, QUrl("https://grok.com/?_s=usage"));
}

TEST_F(GrokTest, StatusMappingAndNoPauseOfItsOwn)
{
    auto provider = makeProvider();
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());
    writeAuth({{"a", entry("old", -1)}});
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::credentialExpired(GrokCredentials::expiredHint));
    EXPECT_TRUE(server.requests().isEmpty());

    writeAuth({{"a", entry("k", 3600)}});
    server.enqueue(Reply::json(429, "{}", {{"Retry-After", "3600"}}));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(900));
    EXPECT_EQ(storedBackoff("grok"), clock.now().addSecs(900));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(900)); // nothing sent meanwhile
    clock.advance(900'000);
    server.enqueue(Reply::json(401, "{}"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth()); // asked again once it ends
    server.enqueue(Reply::json(503, "{}"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::badResponse(503));
    server.enqueue(Reply::json(200, QByteArray("\xc3\x28", 2)));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::notUsage());
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(GrokTest, SignInRoute)
{
    const QString oddHome = home.path() + "/o'brien";
    EXPECT_EQ(GrokLocalProvider::signInRoute(oddHome).text,
              "Install the Grok CLI and run grok login — it signs in and refreshes the token this reads.");
    const QString program = home.write("o'brien/.local/bin/grok", "#!/bin/sh\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const SignInRoute route = GrokLocalProvider::signInRoute(oddHome);
    EXPECT_EQ(route.kind, SignInRoute::Kind::Terminal);
    EXPECT_EQ(route.name, "Grok");
    QString expected = program;
    expected.replace("'", "'\\''");
    EXPECT_EQ(route.command, "'" + expected + "' login");
}

// Every provider's request goes through the same loopback trust: a self-signed loopback
// HTTPS server is accepted at 127.0.0.1 and refused under any other address.
TEST_F(GrokTest, SelfSignedLoopbackServerIsTrustedOnlyAt127001)
{
    if (!LoopbackHttpServer::httpsAvailable())
        GTEST_SKIP() << "no TLS back end or openssl here";
    LoopbackHttpServer secure(LoopbackHttpServer::Scheme::Https);
    ASSERT_TRUE(secure.isListening());
    writeAuth({{"a", entry("k", 3600)}});
    secure.enqueue("/v1/billing", Reply::json(200, R"({"config":{"creditUsagePercent":10}})"));
    GrokLocalProvider trusted(network, authPath(), archive, clock, secure.baseUrl(), home.path());
    EXPECT_EQ(snapshotOf(fetch(trusted)).windows.size(), 1);

    QUrl elsewhere = secure.baseUrl();
    elsewhere.setHost("127.0.0.2");
    GrokLocalProvider refused(network, authPath(), archive, clock, elsewhere, home.path());
    EXPECT_THROW(tvtest::await(refused.fetch()), NetworkError);
    EXPECT_EQ(secure.requests().size(), 1);
}
