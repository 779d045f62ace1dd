#include "ClaudeFixture.h"

#include "providers/claude/ClaudeProviders.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"

#include "platform/Clock.h"
#include "platform/testing/InMemoryKeychain.h"
#include "platform/Launcher.h"
#include "platform/Timers.h"
#include "platform/Logging.h"
#include "platform/testing/RecordingLauncher.h"
#include "usage/UsageStore.h"
#include "providers/ProviderPrinters.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTimer>

// The whole road: a home holding Claude Code's login, the endpoints pointed at a loopback
// server through their environment variables, the providers made per profile, and the
// usage store publishing the reading and keeping it as the last good one.
TEST(ClaudeStoreTest, TheStorePublishesTheClaudeReading)
{
    TempHome home;
    platform::TestLogSink log;
    home.write(".claude/.credentials.json",
               claudeLoginJson("sk-e2e-token", QDateTime::currentDateTimeUtc().addSecs(3600), QString("rt-e2e")));
    LoopbackHttpServer server;
    server.enqueue("/api/oauth/usage",
                   LoopbackHttpServer::Reply::json(
                       200, R"({"five_hour":{"utilization":25,"resets_at":"2030-01-01T00:00:00Z"}})"));
    qputenv("TALLYVANE_ENDPOINT_CLAUDE_API", server.baseUrl().toString().toUtf8());
    qputenv("TALLYVANE_ENDPOINT_CLAUDE_OAUTH", server.baseUrl().toString().toUtf8());

    // Real time: the login above expires an hour from now.
    platform::SystemClock clock;
    QSettings defaults(home.path() + "/defaults.ini", QSettings::IniFormat);
    const UsageArchive archive(defaults);
    QNetworkAccessManager network;
    const auto claude = makeClaudeProviders(ClaudeProfile::discover(home.path()),
                                            std::make_shared<platform::InMemoryKeychain>(), network, archive, clock);
    qunsetenv("TALLYVANE_ENDPOINT_CLAUDE_API");
    qunsetenv("TALLYVANE_ENDPOINT_CLAUDE_OAUTH");
    ASSERT_EQ(claude.size(), 1u);
    EXPECT_EQ(claude[0]->endpoint(), server.baseUrl("/api/oauth/usage"));

    platform::QtTimerSource timers;
    platform::RecordingLauncher launcher;
    UsageStore store(UsageStore::Providers(claude.begin(), claude.end()), archive, {}, {},
                     UsageStoreEnvironment{clock, timers, launcher, home.path() + "/SignIn"});
    QEventLoop loop;
    QObject::connect(&store, &UsageStore::snapshotsChanged, &loop, [&](const QList<ProviderSnapshot>& snapshots) {
        for (const ProviderSnapshot& s : snapshots) {
            if (s.id == "claude" && s.status.isOk() && !s.windows.isEmpty())
                loop.quit();
        }
    });
    QTimer::singleShot(4000, &loop, &QEventLoop::quit);
    store.start();
    loop.exec();
    store.stop();

    ASSERT_EQ(store.snapshots().size(), 1);
    const ProviderSnapshot snapshot = store.snapshots().first();
    EXPECT_TRUE(snapshot.status.isOk());
    ASSERT_EQ(snapshot.windows.size(), 1);
    EXPECT_DOUBLE_EQ(*snapshot.windows[0].usedFraction, 0.25);
    const auto lastGood = archive.load();
    ASSERT_TRUE(lastGood.contains("claude"));
    EXPECT_EQ(lastGood["claude"].snapshot.windows, snapshot.windows);
    EXPECT_EQ(server.requests().first().header("authorization"), "Bearer sk-e2e-token");
    EXPECT_FALSE(log.contains("sk-e2e-token"));
}
