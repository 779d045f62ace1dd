#include "app/AppDelegate.h"

#include "platform/testing/InMemoryKeychain.h"
#include "platform/Logging.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "support/AgentFixtures.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "usage/ProviderKinds.h"
#include "usage/UsageArchive.h"
#include "usage/UsageStore.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// Every provider's endpoint variables, so that no request leaves the machine.
QStringList endpointVariables()
{
    QStringList variables;
    for (const ProviderKind& kind : providerKinds())
        variables += kind.endpointVariables;
    return variables;
}

// Every provider's id, in the roster's order.
QStringList providerIDs()
{
    QStringList ids;
    for (const ProviderKind& kind : providerKinds())
        ids.append(kind.id);
    return ids;
}

// Every agent tool signed in, as its own files say.
void signInEveryAgent(const TempHome& home)
{
    const QDateTime inAnHour = QDateTime::currentDateTimeUtc().addSecs(3600);
    home.write(QStringLiteral(".claude/.credentials.json"),
               QStringLiteral(R"({"claudeAiOauth":{"accessToken":"sk-app-token","refreshToken":"rt-app",)"
                              R"("expiresAt":%1,"subscriptionType":"max","scopes":["user:inference"]}})")
                   .arg(inAnHour.toMSecsSinceEpoch())
                   .toUtf8());
    const QString cursorDatabase = home.write(QStringLiteral(".config/Cursor/User/globalStorage/state.vscdb"), {});
    ASSERT_TRUE(fixtures::writeCursorDatabase(cursorDatabase, fixtures::cursorSignedIn()));
    home.write(QStringLiteral(".codex/auth.json"),
               fixtures::codexAuth(fixtures::jwt({{QStringLiteral("exp"), double(inAnHour.toSecsSinceEpoch())}}),
                                   QStringLiteral("acct-1")));
    home.write(QStringLiteral(".zcode/v2/credentials.json"), R"({"oauth:zai:access_token":"glm-key"})");
    home.write(QStringLiteral(".grok/auth.json"), fixtures::grokAuth(QStringLiteral("grok-key"), inAnHour));
    home.write(QStringLiteral(".local/share/opencode/auth.json"), R"({"opencode-go":{"type":"api","key":"oc-key"}})");
}

// Every endpoint's answer; gives the number of requests they answer.
int answerEveryEndpoint(LoopbackHttpServer& server)
{
    using Reply = LoopbackHttpServer::Reply;
    int answered = 0;
    const auto answer = [&](const QByteArray& path, Reply reply) {
        server.enqueue(path, std::move(reply));
        ++answered;
    };
    answer("/api/oauth/usage", Reply::json(200, R"({"five_hour":{"utilization":40,"resets_at":"2030-01-01T00:00:00Z"}})"));
    answer("/api/usage-summary",
           Reply::json(200, R"({"billingCycleEnd":"2030-01-01T00:00:00.000Z",)"
                            R"("individualUsage":{"plan":{"totalPercentUsed":12.5}}})"));
    answer("/backend-api/wham/usage",
           Reply::json(200, R"({"rate_limit":{"primary_window":{"used_percent":42,"limit_window_seconds":18000}}})"));
    answer("/api/monitor/usage/quota/limit",
           Reply::json(200, R"({"code":200,"success":true,"data":{"level":"pro","limits":)"
                            R"([{"type":"TOKENS_LIMIT","unit":3,"number":5,"percentage":20}]}})"));
    answer("/v1/billing", Reply::json(200, R"({"config":{"creditUsagePercent":42.5,)"
                                           R"("productUsage":[{"product":"GrokBuild","usagePercent":42.5}]}})"));
    answer("/zen/go/v1/usage", Reply::json(200, R"({"usage":{"rolling":{"percent":30}}})"));
    answer("/v1internal:loadCodeAssist", Reply::json(200, "{}"));
    answer("/v1internal:retrieveUserQuotaSummary",
           Reply::json(200, R"({"buckets":[{"name":"gemini-pro","displayName":"Pro","used":3,"limit":10}]})"));
    return answered;
}

// Antigravity's sign-in, as its keyring library keeps it in the Secret Service.
void signInAntigravity(platform::InMemoryKeychain& keychain)
{
    const QByteArray login = R"({"auth_method":"consumer","token":{"access_token":"ya29.app","expiry":")"
        + QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate).toUtf8() + R"("}})";
    keychain.insert({QStringLiteral("gemini"), QStringLiteral("antigravity"), QStringLiteral("Antigravity"), login, {}, false});
}

} // namespace

// The running app with every agent tool signed in: the roster built at launch reads each
// tool's endpoint (one loopback server here), in the roster's order, and keeps every
// reading as the last good one.
TEST(AppAgentReadingsTest, EveryProviderReachesTheLastGoodReadings)
{
    TempHome home;
    signInEveryAgent(home);
    LoopbackHttpServer server;
    const int answered = answerEveryEndpoint(server);

    auto defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;
    signInAntigravity(*services.keychain);
    // The logins above expire relative to the real now.
    services.clock->setNow(QDateTime::currentDateTimeUtc());
    AppEnvironment environment;
    environment.services = services.services();
    environment.variables = QProcessEnvironment();
    environment.home = home.path();
    environment.defaults = defaults.get();
    environment.ledgerPath = home.path() + QStringLiteral("/Ledger/ledger.json");

    for (const QString& variable : endpointVariables())
        qputenv(variable.toLatin1().constData(), server.baseUrl().toString().toUtf8());
    AppDelegate delegate(environment);
    delegate.applicationDidFinishLaunching();
    for (const QString& variable : endpointVariables())
        qunsetenv(variable.toLatin1().constData());

    const QStringList expected = providerIDs();
    const auto allRead = [&] {
        const auto lastGood = UsageArchive(*defaults).load();
        for (const QString& id : expected) {
            if (!lastGood.contains(id))
                return false;
        }
        return true;
    };
    QSignalSpy changes(delegate.store(), &UsageStore::snapshotsChanged);
    for (int i = 0; i < 60 && !allRead(); ++i)
        changes.wait(100);

    QStringList order;
    for (const ProviderSnapshot& snapshot : delegate.store()->snapshots())
        order.append(snapshot.id);
    EXPECT_EQ(order, expected);

    const auto lastGood = UsageArchive(*defaults).load();
    for (const QString& id : expected) {
        ASSERT_TRUE(lastGood.contains(id)) << id.toStdString();
        EXPECT_FALSE(lastGood[id].snapshot.windows.isEmpty()) << id.toStdString();
    }
    EXPECT_EQ(lastGood[QStringLiteral("grok")].snapshot.windows.first().label, QStringLiteral("Grok Build"));
    EXPECT_EQ(lastGood[QStringLiteral("glm")].snapshot.windows.first().id, QStringLiteral("session"));
    EXPECT_EQ(lastGood[QStringLiteral("gemini")].snapshot.windows.first().id, QStringLiteral("gemini-pro"));
    EXPECT_EQ(server.requests().size(), answered);
    delegate.applicationWillTerminate();
}

// A fresh home with no agent tool and no keyring service: every card says what to do, and the
// log tells each provider's state once, at info level, however many refreshes run.
TEST(AppAgentReadingsTest, NoToolsAndNoKeyringSayWhatToDoAndAreLoggedOnce)
{
    TempHome home;
    // Antigravity was used here once: its history is left, its sign-in cannot be read.
    home.write(QStringLiteral(".gemini/antigravity/conversation_summaries.db"), {});
    LoopbackHttpServer server;
    auto defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;
    for (const char* operation : {"find", "readItem", "add", "update", "remove"})
        services.keychain->failNext(QString::fromLatin1(operation), platform::Keychain::Status::Unavailable);
    services.clock->setNow(QDateTime::currentDateTimeUtc());
    AppEnvironment environment;
    environment.services = services.services();
    environment.variables = QProcessEnvironment();
    environment.home = home.path();
    environment.defaults = defaults.get();
    environment.ledgerPath = home.path() + QStringLiteral("/Ledger/ledger.json");

    platform::TestLogSink log;
    for (const QString& variable : endpointVariables())
        qputenv(variable.toLatin1().constData(), server.baseUrl().toString().toUtf8());
    AppDelegate delegate(environment);
    delegate.applicationDidFinishLaunching();
    UsageStore& store = *delegate.store();
    for (int refresh = 0; refresh < 4; ++refresh) {
        QSignalSpy settled(&store, &UsageStore::refreshingChanged);
        for (int i = 0; i < 100 && store.isRefreshInFlight(); ++i)
            settled.wait(100);
        ASSERT_FALSE(store.isRefreshInFlight());
        services.clock->advance(300'000);
        store.refresh();
    }
    for (int i = 0; i < 100 && store.isRefreshInFlight(); ++i)
        QSignalSpy(&store, &UsageStore::refreshingChanged).wait(100);
    for (const QString& variable : endpointVariables())
        qunsetenv(variable.toLatin1().constData());

    QHash<QString, QString> messages;
    for (const ProviderSnapshot& snapshot : store.snapshots())
        messages.insert(snapshot.id, snapshot.statusMessage().value_or(QString()));
    EXPECT_TRUE(messages.value(QStringLiteral("gemini")).startsWith(QStringLiteral("No keyring service is running")))
        << messages.value(QStringLiteral("gemini")).toStdString();
    for (auto it = messages.cbegin(); it != messages.cend(); ++it)
        EXPECT_NE(it.value(), QStringLiteral("Waiting for the first reading…")) << it.key().toStdString();

    int stateLines = 0;
    for (const auto& line : log.lines()) {
        if (!line.category.endsWith(QStringLiteral(".usage")))
            continue;
        EXPECT_NE(line.level, platform::LogLevel::Error) << line.message.toStdString();
        if (line.message.contains(QStringLiteral("authentication_required"))
            || line.message.contains(QStringLiteral("credential_expired")) || line.message.contains(QStringLiteral("no item")))
            ++stateLines;
    }
    // At most one line per provider and sign-in (Claude's item once more), not one per refresh.
    EXPECT_LE(stateLines, int(providerKinds().size()) + 2);
    EXPECT_TRUE(server.requests().isEmpty());
    delegate.applicationWillTerminate();
}
