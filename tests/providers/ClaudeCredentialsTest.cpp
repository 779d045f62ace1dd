#include "providers/claude/ClaudeCredentials.h"
#include "providers/claude/ClaudeTokenRefresh.h"
#include "support/AwaitTask.h"
#include "support/LoopbackHttpServer.h"

#include "core/ErrorCode.h"
#include "platform/Logging.h"
#include "usage/UsageProviderError.h"
#include "providers/ProviderPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

namespace {

const QByteArray kStored = R"({"claudeAiOauth":{"accessToken":"sk-old","refreshToken":"rt-old",)"
                           R"("expiresAt":1700000000000,"subscriptionType":"max","scopes":["user:inference"]},)"
                           R"("otherTool":{"keep":true}})";

QJsonObject parse(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

} // namespace

TEST(ClaudeCredentialsTest, DecodesTheStoredLogin)
{
    const auto c = ClaudeCredentials::decode(kStored);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->accessToken, "sk-old");
    EXPECT_EQ(c->refreshToken, "rt-old");
    EXPECT_EQ(c->subscriptionType, "max");
    EXPECT_EQ(c->expiresAt, QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));
    EXPECT_EQ(c->raw, parse(kStored));
    EXPECT_TRUE(c->isExpired(c->expiresAt));
    EXPECT_FALSE(c->isExpired(c->expiresAt.addMSecs(-1)));
}

TEST(ClaudeCredentialsTest, RefusesMalformedLogins)
{
    const char* bad[] = {
        R"({"claudeAiOauth":{"accessToken":"a"}})",
        R"({"claudeAiOauth":{"accessToken":"a","expiresAt":"1700000000000"}})",
        R"({"claudeAiOauth":{"accessToken":1,"expiresAt":1}})",
        R"({"claudeAiOauth":{"accessToken":"a","expiresAt":1,"refreshToken":5}})",
        R"({"claudeAiOauth":{"accessToken":"a\r\nX-Injected: 1","expiresAt":1}})",
        R"({"claudeAiOauth":{"accessToken":"a\u0000b","expiresAt":1}})",
        R"({"other":{}})",
        R"([1])",
        "",
    };
    for (const char* json : bad)
        EXPECT_FALSE(ClaudeCredentials::decode(json)) << json;
}

TEST(ClaudeCredentialsTest, KeychainJSONReplacesExactlyTheThreeKeys)
{
    const auto old = ClaudeCredentials::decode(kStored);
    const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(1'800'028'800'000, Qt::UTC);
    const ClaudeCredentials renewed = old->keychainJSON("sk-new", "rt-new", expiry);
    QJsonObject expected = parse(kStored);
    QJsonObject inner = expected["claudeAiOauth"].toObject();
    inner["accessToken"] = "sk-new";
    inner["refreshToken"] = "rt-new";
    inner["expiresAt"] = qint64(1'800'028'800'000);
    expected["claudeAiOauth"] = inner;
    EXPECT_EQ(renewed.raw, expected);
    EXPECT_EQ(renewed.subscriptionType, "max");
    EXPECT_EQ(ClaudeCredentials::decode(*renewed.serialized())->expiresAt, expiry);

    ClaudeCredentials bare;
    const auto fromNothing = bare.keychainJSON("a", "r", expiry);
    EXPECT_EQ(fromNothing.raw, parse(R"({"claudeAiOauth":{"accessToken":"a","refreshToken":"r","expiresAt":1800028800000}})"));
}

class ClaudeTokenRefreshTest : public ::testing::Test {
protected:
    ClaudeCredentials refresh(const ClaudeCredentials& c)
    {
        return tvtest::await(ClaudeTokenRefresh::refresh(c, network, server.baseUrl("/v1/oauth/token"), kNow));
    }
    ClaudeCredentials old() const { return *ClaudeCredentials::decode(kStored); }

    LoopbackHttpServer server;
    QNetworkAccessManager network;
    platform::TestLogSink log;
};

TEST_F(ClaudeTokenRefreshTest, SendsTheGrantAndKeepsTheOldRefreshToken)
{
    server.enqueue(LoopbackHttpServer::Reply::json(200, R"({"access_token":"sk-new","expires_in":28800})"));
    const ClaudeCredentials renewed = refresh(old());
    EXPECT_EQ(renewed.accessToken, "sk-new");
    EXPECT_EQ(renewed.refreshToken, "rt-old");
    EXPECT_EQ(renewed.expiresAt, kNow.addSecs(8 * 3600));
    EXPECT_TRUE(renewed.raw->value("otherTool").isObject());

    ASSERT_EQ(server.requests().size(), 1);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/oauth/token");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(parse(request.body), parse(R"({"grant_type":"refresh_token","refresh_token":"rt-old",)"
                                         R"("client_id":"3f7a18c2-6b0d-4e95-a2c4-7d31e08b5f16"})"));
    EXPECT_FALSE(log.contains("rt-old"));
    EXPECT_FALSE(log.contains("sk-new"));
}

TEST_F(ClaudeTokenRefreshTest, DefaultsToAnHourAndTakesARotatedRefreshToken)
{
    server.enqueue(LoopbackHttpServer::Reply::json(200, R"({"access_token":"sk-new","refresh_token":"rt-new"})"));
    const ClaudeCredentials renewed = refresh(old());
    EXPECT_EQ(renewed.expiresAt, kNow.addSecs(3600));
    EXPECT_EQ(renewed.refreshToken, "rt-new");
    EXPECT_EQ(renewed.raw->value("claudeAiOauth").toObject().value("refreshToken").toString(), "rt-new");
}

TEST_F(ClaudeTokenRefreshTest, BadAnswersAreDecodingErrors)
{
    const char* bodies[] = {
        R"({"access_token":"sk","expires_in":"3600"})",
        R"({"access_token":"sk","expires_in":0})",
        R"({"access_token":"sk","expires_in":-60})",
        R"({"access_token":"sk","expires_in":1e12})",
        R"({"expires_in":3600})",
        R"({"access_token":"sk\nX: 1"})",
        "not json",
    };
    for (const char* body : bodies) {
        server.enqueue(LoopbackHttpServer::Reply::json(200, body));
        EXPECT_THROW(refresh(old()), DecodingError) << body;
    }
}

TEST_F(ClaudeTokenRefreshTest, StatusesMapToProviderErrors)
{
    const struct {
        int status;
        UsageProviderError expected;
    } cases[] = {
        {400, UsageProviderError::needsAuth()},
        {401, UsageProviderError::needsAuth()},
        {429, UsageProviderError::badResponse(429)},
        {503, UsageProviderError::badResponse(503)},
    };
    for (const auto& c : cases) {
        log.clear();
        server.enqueue(LoopbackHttpServer::Reply::json(c.status, "{}"));
        try {
            refresh(old());
            ADD_FAILURE() << c.status;
        } catch (const UsageProviderError& error) {
            EXPECT_EQ(error, c.expected) << c.status;
        }
        EXPECT_TRUE(log.contains(QString("token refresh answered %1").arg(c.status)));
    }
}

TEST_F(ClaudeTokenRefreshTest, NoRefreshTokenSendsNothing)
{
    ClaudeCredentials c = old();
    c.refreshToken.reset();
    try {
        refresh(c);
        FAIL();
    } catch (const UsageProviderError& error) {
        EXPECT_EQ(error, UsageProviderError::credentialExpired());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}
