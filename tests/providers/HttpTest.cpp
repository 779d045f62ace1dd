#include "providers/Endpoints.h"
#include "providers/Http.h"
#include "support/AwaitTask.h"
#include "support/DripServer.h"
#include "support/LoopbackHttpServer.h"

#include "core/ErrorCode.h"
#include "providers/ProviderPrinters.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

Http::Answer get(QNetworkAccessManager& network, const QUrl& url, int timeoutMs = 3000)
{
    QNetworkRequest request(url);
    request.setRawHeader("X-Probe", "1");
    return tvtest::await(Http::send(network, request, "GET", {}, timeoutMs));
}

struct EnvVar {
    QByteArray name;
    explicit EnvVar(QByteArray n, const QByteArray& value) : name(std::move(n)) { qputenv(name.constData(), value); }
    ~EnvVar() { qunsetenv(name.constData()); }
};

} // namespace

TEST(LoopbackHttpServerTest, RecordsRequestsAndPlaysRepliesInOrder)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.enqueue({201, "first", {{"Retry-After", "7"}}});
    server.enqueue("/special", LoopbackHttpServer::Reply::json(200, "{}"));
    QNetworkAccessManager network;

    const auto special = get(network, server.baseUrl("/special?x=1"));
    EXPECT_EQ(special.status, 200);
    EXPECT_EQ(special.header("content-type").value_or(""), "application/json");

    const auto first = get(network, server.baseUrl("/other"));
    EXPECT_EQ(first.status, 201);
    EXPECT_EQ(first.body, "first");
    EXPECT_EQ(first.header("retry-after").value_or(""), "7");

    EXPECT_EQ(get(network, server.baseUrl("/again")).status, 404); // the fallback

    QNetworkRequest post(server.baseUrl("/post"));
    post.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    tvtest::await(Http::send(network, post, "POST", R"({"a":1})", 3000));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/special?x=1");
    EXPECT_EQ(requests[0].header("X-PROBE"), "1");
    EXPECT_EQ(requests[3].method, "POST");
    EXPECT_EQ(requests[3].body, R"({"a":1})");
    EXPECT_EQ(requests[3].header("content-type"), "application/json");
}

TEST(HttpTest, RedirectsAreNotFollowed)
{
    LoopbackHttpServer server;
    server.enqueue({302, {}, {{"Location", server.baseUrl("/elsewhere").toString().toUtf8()}}});
    QNetworkAccessManager network;
    const auto answer = get(network, server.baseUrl("/start"));
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(LoopbackHttpServerTest, ADelayedReplyRunsIntoTheTransferTimeout)
{
    LoopbackHttpServer server;
    server.enqueue({200, "late", {}, 2000});
    QNetworkAccessManager network;
    try {
        get(network, server.baseUrl("/slow"), 200);
        FAIL() << "no time-out";
    } catch (const NetworkError& error) {
        EXPECT_EQ(error.networkCode(), int(QNetworkReply::TimeoutError));
    }
}

// A server that never stops sending, a byte at a time, never trips the transfer limit (it
// counts silence only): the deadline ends each exchange all the same, three in a row.
TEST(HttpTest, ADrippingServerRunsIntoTheDeadline)
{
    DripServer server(100);
    ASSERT_TRUE(server.isListening());
    QNetworkAccessManager network;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer took;
        took.start();
        try {
            QNetworkRequest request(server.baseUrl().resolved(QUrl(QStringLiteral("/drip"))));
            tvtest::await(Http::send(network, request, "GET", {}, 1000, 1500));
            FAIL() << "no deadline";
        } catch (const NetworkError& error) {
            EXPECT_EQ(error.networkCode(), int(QNetworkReply::TimeoutError));
        }
        EXPECT_GE(took.elapsed(), 1400) << round;
        EXPECT_EQ(server.paths().size(), round + 1);
    }
}

TEST(LoopbackHttpServerTest, HttpsWithTheLoopbackTrust)
{
    if (!LoopbackHttpServer::httpsAvailable())
        GTEST_SKIP() << "no TLS back end or openssl here";
    LoopbackHttpServer server(LoopbackHttpServer::Scheme::Https);
    ASSERT_TRUE(server.isListening());
    server.enqueue({200, "secure"});
    QNetworkAccessManager network;
    const auto answer = get(network, server.baseUrl("/x"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "secure");

    // The same certificate under a name that is not loopback-literal is refused.
    QUrl other = server.baseUrl("/x");
    other.setHost("127.0.0.2");
    EXPECT_THROW(get(network, other), NetworkError);
}

TEST(EndpointsTest, OverridesAreAcceptedOnlyForLoopbackHosts)
{
    EXPECT_EQ(Endpoints::claudeApi().host(), "api.anthropic.com");
    const struct {
        const char* value;
        bool accepted;
    } cases[] = {
        {"http://127.0.0.1:8080", true},
        {"http://127.3.4.5:1", true},
        {"https://localhost:9", true},
        {"http://[::1]:80", true},
        {"http://example.com", false},
        {"http://127.0.0.1.example.com", false},
        {"http://10.0.0.1", false},
        {"ftp://127.0.0.1", false},
        {"http://user:pw@127.0.0.1", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        EnvVar env("TALLYVANE_ENDPOINT_CLAUDE_API", c.value);
        const QUrl url = Endpoints::claudeApi();
        EXPECT_EQ(url.host() != "api.anthropic.com", c.accepted) << c.value;
    }
    EXPECT_EQ(Endpoints::join(QUrl("http://127.0.0.1:5/base/"), "/api/oauth/usage").toString(),
              "http://127.0.0.1:5/base/api/oauth/usage");
}

TEST(HttpTest, HeaderValuesWithControlCharactersAreUnsafe)
{
    EXPECT_TRUE(Http::isSafeHeaderValue("Bearer sk-ant-abc.DEF_123"));
    EXPECT_FALSE(Http::isSafeHeaderValue("Bearer a\r\nX-Evil: 1"));
    EXPECT_FALSE(Http::isSafeHeaderValue(QByteArray("a\0b", 3)));
    EXPECT_FALSE(Http::isSafeHeaderValue("tab\there"));
}

TEST(LocalhostTrustTest, OnlyTheThreeLoopbackNamesAreTrusted)
{
    for (const char* host : {"127.0.0.1", "localhost", "::1"})
        EXPECT_TRUE(LocalhostTrust::isTrustedHost(host)) << host;
    for (const char* host : {"127.0.0.2", "127.1", "LOCALHOST", "localhost.", "::ffff:127.0.0.1", "192.168.1.2", ""})
        EXPECT_FALSE(LocalhostTrust::isTrustedHost(host)) << host;
}

TEST(EndpointsTest, OneLocalGlmServerStandsForBothRegions)
{
    EXPECT_EQ(Endpoints::glmMainland().host(), "open.bigmodel.cn");
    {
        EnvVar international("TALLYVANE_ENDPOINT_GLM", "http://127.0.0.1:7001");
        EXPECT_EQ(Endpoints::glmMainland(), QUrl("http://127.0.0.1:7001"));
        EnvVar mainland("TALLYVANE_ENDPOINT_GLM_CN", "http://127.0.0.1:7002");
        EXPECT_EQ(Endpoints::glmMainland(), QUrl("http://127.0.0.1:7002"));
    }
    EnvVar refused("TALLYVANE_ENDPOINT_GLM", "http://example.com");
    EXPECT_EQ(Endpoints::glmMainland().host(), "open.bigmodel.cn");
}
