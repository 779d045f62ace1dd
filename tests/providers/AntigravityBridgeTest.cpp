#include "platform/ProcessTable.h"
#include "platform/testing/FakeProcessTable.h"
#include "providers/Http.h"
#include "providers/antigravity/AntigravityBridge.h"
#include "support/AwaitTask.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "usage/UsageProviderError.h"
#include "providers/ProviderPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>

using AntigravityBridge::Endpoint;
using Reply = LoopbackHttpServer::Reply;

namespace {

const QStringList serverArguments{QStringLiteral("/usr/share/antigravity/bin/language_server_linux_x64"),
                                  QStringLiteral("--csrf_token"), QStringLiteral("abc"),
                                  QStringLiteral("--random_port")};

class AntigravityBridgeTest : public ::testing::Test {
protected:
    QString folder() const { return AntigravityBridge::descriptorFolderIn(home.path()); }
    // A descriptor whose modification time lies age seconds in the past.
    void describe(const QString& name, const QByteArray& json, int age)
    {
        const QString path = home.write(QStringLiteral(".gemini/antigravity/daemon/") + name, json);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age), QFileDevice::FileModificationTime));
    }

    TempHome home;
    platform::FakeProcessTable processes;
};

QStringList labels(const QList<LimitWindow>& windows)
{
    QStringList out;
    for (const LimitWindow& w : windows)
        out.append(w.id + QLatin1Char('|') + w.label);
    return out;
}

// A loopback port nobody listens on: connections are refused.
quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

TEST_F(AntigravityBridgeTest, TheNewestUsableDescriptorWins)
{
    processes.addProcess(10, {QStringLiteral("antigravity")}, {443});
    processes.addProcess(20, {QStringLiteral("antigravity")}, {444});
    const QByteArray older = R"({"pid":10,"httpsPort":443,"httpPort":80,"csrfToken":"old"})";
    describe(QStringLiteral("hub_older.json"), older, 100);

    struct Case {
        const char* what;
        QByteArray newer;
        const char* token;
    };
    const Case cases[] = {
        {"live and newer", R"({"pid":20,"httpsPort":444,"csrfToken":"new"})", "new"},
        {"dead process", R"({"pid":99,"httpsPort":444,"csrfToken":"new"})", "old"},
        {"empty token", R"({"pid":20,"httpsPort":444,"csrfToken":""})", "old"},
        {"http port only", R"({"pid":20,"httpPort":444,"csrfToken":"new"})", "old"},
        {"no pid", R"({"httpsPort":444,"csrfToken":"new"})", "old"},
        {"pid as text", R"({"pid":"20","httpsPort":444,"csrfToken":"new"})", "old"},
        {"port nobody of ours listens on", R"({"pid":20,"httpsPort":555,"csrfToken":"new"})", "old"},
        {"token that would split a header", "{\"pid\":20,\"httpsPort\":444,\"csrfToken\":\"a\\r\\nX: 1\"}", "old"},
        {"not JSON", "{pid", "old"},
    };
    for (const Case& c : cases) {
        describe(QStringLiteral("hub_newer.json"), c.newer, 10);
        const std::optional<Endpoint> found = AntigravityBridge::descriptorEndpoint(folder(), processes);
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(found->csrfToken, QLatin1String(c.token)) << c.what;
    }

    // Other names are never read, however new.
    describe(QStringLiteral("hub_newer.json"), "{}", 10);
    describe(QStringLiteral("hub_upper.JSON"), R"({"pid":20,"httpsPort":444,"csrfToken":"upper"})", 1);
    describe(QStringLiteral("other.json"), R"({"pid":20,"httpsPort":444,"csrfToken":"other"})", 1);
    EXPECT_EQ(AntigravityBridge::descriptorEndpoint(folder(), processes), (Endpoint{{443}, QStringLiteral("old")}));

    // A process of another user is not in our table: its descriptor is never used.
    processes.removeProcess(10);
    EXPECT_EQ(AntigravityBridge::descriptorEndpoint(folder(), processes), std::nullopt);
}

TEST_F(AntigravityBridgeTest, WithoutADescriptorTheFirstServerProcessIsAsked)
{
    processes.addProcess(30, {QStringLiteral("bash")});
    processes.addProcess(4711, serverArguments, {42100, 42101});
    processes.addProcess(4800, {serverArguments[0], QStringLiteral("--csrf_token"), QStringLiteral("later")}, {1});
    EXPECT_EQ(AntigravityBridge::discover(folder(), processes), (Endpoint{{42100, 42101}, QStringLiteral("abc")}));

    // A descriptor that works spares the process table.
    processes.clearCalls();
    describe(QStringLiteral("hub_1.json"), R"({"pid":30,"httpsPort":7,"csrfToken":"d"})", 5);
    processes.addProcess(31, {QStringLiteral("x")}, {7});
    EXPECT_EQ(AntigravityBridge::discover(folder(), processes), (Endpoint{{7}, QStringLiteral("d")}));
    EXPECT_FALSE(processes.calls().contains(QStringLiteral("ownProcesses")));
}

TEST_F(AntigravityBridgeTest, OnlyTheFirstMatchingProcessIsExamined)
{
    struct Case {
        const char* what;
        QStringList arguments;
        std::vector<quint16> ports;
    };
    const Case cases[] = {
        {"token joined to its flag", {serverArguments[0], QStringLiteral("--csrf_token=abc")}, {443}},
        {"flag without a value", {serverArguments[0], QStringLiteral("--csrf_token")}, {443}},
        {"no listening port", serverArguments, {}},
    };
    for (const Case& c : cases) {
        platform::FakeProcessTable table;
        table.addProcess(100, c.arguments, c.ports);
        table.addProcess(200, serverArguments, {444});
        EXPECT_EQ(AntigravityBridge::discover(folder(), table), std::nullopt) << c.what;
        EXPECT_FALSE(table.calls().contains(QStringLiteral("listeningPorts 200"))) << c.what;
    }
}

TEST(AntigravityBridgeWindowsTest, GroupsAndBucketsBecomeLabelledWindows)
{
    const QByteArray body = R"({"response":{"groups":[
        {"displayName":"Pro Models","buckets":[
            {"bucketId":"gemini-weekly","window":"weekly","remainingFraction":0.25,"resetTime":"2030-01-01T00:00:00.5Z"},
            {"window":"5H","remainingFraction":1},
            {"remainingFraction":1.2},{"remainingFraction":-0.1},{"window":"daily"}]},
        {"displayName":"Alpha and Beta models","buckets":[{"bucketId":"ab","window":"Monthly","remainingFraction":0}]},
        {"displayName":"Alpha AND Beta","buckets":[{"bucketId":"caps","remainingFraction":0.5}]},
        {"buckets":[{"displayName":"Flash","remainingFraction":0.5},{"remainingFraction":0.5},
                    {"window":"daily","remainingFraction":0.5,"resetTime":"2030-01-01 00:00:00Z"}]},
        {"displayName":"Empty"}]}})";
    const QList<LimitWindow> windows = AntigravityBridge::windows(body);
    EXPECT_EQ(labels(windows), (QStringList{"gemini-weekly|Pro · Weekly", "Pro Models|Pro · 5-hour", "ab|Alpha & Beta · monthly",
                                            "caps|Alpha AND Beta", "quota|Flash", "quota|Usage", "quota|Daily"}));
    ASSERT_EQ(windows.size(), 7);
    EXPECT_DOUBLE_EQ(*windows[0].usedFraction, 0.75);
    EXPECT_EQ(windows[0].resetsAt, QDateTime(QDate(2030, 1, 1), QTime(0, 0, 0, 500), QTimeZone::utc()));
    EXPECT_DOUBLE_EQ(*windows[1].usedFraction, 0.0);
    EXPECT_EQ(windows[6].resetsAt, std::nullopt);
    EXPECT_EQ(windows[0].remaining, std::nullopt);
    EXPECT_EQ(windows[0].used, std::nullopt);

    for (const QByteArray& unusable : {QByteArray("not json"), QByteArray(R"({"groups":[]})"),
                                       QByteArray(R"({"response":{}})"),
                                       QByteArray(R"({"response":{"groups":[{"displayName":7,"buckets":[{"remainingFraction":0.5}]}]}})"),
                                       QByteArray(R"({"response":{"groups":[{"buckets":[{"remainingFraction":"0.5"}]}]}})")})
        EXPECT_TRUE(AntigravityBridge::windows(unusable).isEmpty()) << unusable.constData();
}

class AntigravityBridgeServersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoopbackHttpServer::httpsAvailable()) << "no TLS back end or openssl here"; }

    QList<LimitWindow> ask(QList<quint16> ports)
    {
        return tvtest::await(AntigravityBridge::quotaSummary(std::move(ports), QStringLiteral("abc"), network));
    }

    static Reply withWindows() { return Reply::json(200, R"({"response":{"groups":[{"buckets":[{"bucketId":"w","remainingFraction":0.5}]}]}})"); }
    static Reply withoutWindows() { return Reply::json(200, R"({"response":{"groups":[]}})"); }

    QNetworkAccessManager network;
    LoopbackHttpServer first{LoopbackHttpServer::Scheme::Https};
    LoopbackHttpServer second{LoopbackHttpServer::Scheme::Https};
};

TEST_F(AntigravityBridgeServersTest, TheQuotaRequestOverLoopbackHttps)
{
    first.enqueue(withWindows());
    const QList<LimitWindow> windows = ask({first.port()});
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].id, QStringLiteral("w"));
    ASSERT_EQ(first.requests().size(), 1);
    const LoopbackHttpServer::Request request = first.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/exa.language_server_pb.LanguageServerService/RetrieveUserQuotaSummary");
    EXPECT_EQ(request.header("x-codeium-csrf-token"), "abc");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.body, R"({"forceRefresh":true})");

    first.enqueue(Reply::json(403, "{}"));
    try {
        ask({first.port()});
        ADD_FAILURE() << "a 403 gave windows";
    } catch (const UsageProviderError& error) {
        EXPECT_EQ(error, UsageProviderError::badResponse(403));
    }
}

TEST_F(AntigravityBridgeServersTest, PortsAreTriedInOrderAndTheLatestFailureIsReported)
{
    const quint16 refused = refusedPort();
    // A refusal, then windows: the windows.
    second.enqueue(withWindows());
    EXPECT_EQ(ask({refused, second.port()}).size(), 1);

    // Nothing, then a refusal: the refusal. A refusal, then nothing: the refusal still.
    first.enqueue(withoutWindows());
    EXPECT_THROW(ask({first.port(), refused}), NetworkError);
    second.enqueue(withoutWindows());
    EXPECT_THROW(ask({refused, second.port()}), NetworkError);
    // A server answering 500, then nothing: that answer.
    first.enqueue(Reply::json(500, "{}"));
    second.enqueue(withoutWindows());
    EXPECT_THROW(ask({first.port(), second.port()}), UsageProviderError);

    // Nothing twice (one port listened on over IPv4 and IPv6 is asked twice): the empty list.
    first.enqueue(withoutWindows());
    first.enqueue(withoutWindows());
    EXPECT_TRUE(ask({first.port(), first.port()}).isEmpty());
    EXPECT_TRUE(ask({}).isEmpty());
}

// The real process table: a child process stands in for the server's pid, and the HTTPS
// server of this test (a socket of our own user) for its port.
TEST_F(AntigravityBridgeServersTest, ADescriptorOfALiveChildLeadsToTheServer)
{
    TempHome home;
    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    home.write(QStringLiteral(".gemini/antigravity/daemon/hub_live.json"),
               QStringLiteral(R"({"pid":%1,"httpsPort":%2,"csrfToken":"live"})").arg(child.processId()).arg(first.port()).toUtf8());
    platform::ProcProcessTable table = platform::ProcProcessTable::forCurrentUser();
    const QString folder = AntigravityBridge::descriptorFolderIn(home.path());

    const std::optional<Endpoint> found = AntigravityBridge::discover(folder, table);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (Endpoint{{first.port()}, QStringLiteral("live")}));
    first.enqueue(withWindows());
    EXPECT_EQ(ask(found->ports).size(), 1);

    child.kill();
    child.waitForFinished();
    EXPECT_EQ(AntigravityBridge::descriptorEndpoint(folder, table), std::nullopt);
}
