#include "app/AppDelegate.h"

#include "notch/NotchViewModel.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "usage/UsageArchive.h"
#include "usage/UsageStore.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

// The running app with Claude Code signed in: the store built at launch reads the usage
// endpoint (a loopback server here), the notch shows the reading and it is kept as the
// last good one.
TEST(AppClaudeReadingTest, LaunchPublishesTheClaudeReadingAndKeepsIt)
{
    TempHome home;
    const qint64 expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600).toMSecsSinceEpoch();
    home.write(QStringLiteral(".claude/.credentials.json"),
               QStringLiteral(R"({"claudeAiOauth":{"accessToken":"sk-app-token","refreshToken":"rt-app",)"
                              R"("expiresAt":%1,"subscriptionType":"max","scopes":["user:inference"]}})")
                   .arg(expiresAt)
                   .toUtf8());
    LoopbackHttpServer server;
    server.enqueue("/api/oauth/usage",
                   LoopbackHttpServer::Reply::json(
                       200, R"({"five_hour":{"utilization":40,"resets_at":"2030-01-01T00:00:00Z"},)"
                            R"("seven_day":{"utilization":10,"resets_at":"2030-01-05T00:00:00Z"}})"));

    auto defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;
    // The login above expires an hour from the real now.
    services.clock->setNow(QDateTime::currentDateTimeUtc());
    AppEnvironment environment;
    environment.services = services.services();
    environment.variables = QProcessEnvironment();
    environment.home = home.path();
    environment.defaults = defaults.get();
    environment.ledgerPath = home.path() + QStringLiteral("/Ledger/ledger.json");

    qputenv("TALLYVANE_ENDPOINT_CLAUDE_API", server.baseUrl().toString().toUtf8());
    AppDelegate delegate(environment);
    delegate.applicationDidFinishLaunching();
    qunsetenv("TALLYVANE_ENDPOINT_CLAUDE_API");

    const auto claudeShown = [&] {
        for (const ProviderSnapshot& snapshot : delegate.notchModel()->snapshots()) {
            if (snapshot.id == QStringLiteral("claude") && snapshot.status.isOk() && !snapshot.windows.isEmpty())
                return true;
        }
        return false;
    };
    QSignalSpy changes(delegate.notchModel(), &NotchViewModel::snapshotsChanged);
    for (int i = 0; i < 40 && !claudeShown(); ++i)
        changes.wait(100);
    ASSERT_TRUE(claudeShown());

    EXPECT_EQ(delegate.store()->snapshots().first().id, QStringLiteral("claude"));
    EXPECT_EQ(server.requests().first().header("authorization"), QByteArray("Bearer sk-app-token"));
    const auto lastGood = UsageArchive(*defaults).load();
    ASSERT_TRUE(lastGood.contains(QStringLiteral("claude")));
    EXPECT_EQ(lastGood[QStringLiteral("claude")].snapshot.windows.size(), 2);

    // Three more readings: each sends the same token and shows its own figure.
    for (int round = 1; round <= 3; ++round) {
        const int used = 40 + round;
        server.enqueue("/api/oauth/usage",
                       LoopbackHttpServer::Reply::json(
                           200, QStringLiteral(R"({"five_hour":{"utilization":%1,"resets_at":"2030-01-01T00:00:00Z"},)"
                                               R"("seven_day":{"utilization":10,"resets_at":"2030-01-05T00:00:00Z"}})")
                                    .arg(used)
                                    .toUtf8()));
        const QString ring = QString::number(used) + QLatin1Char('%');
        const auto shown = [&] {
            for (const ProviderSnapshot& snapshot : delegate.notchModel()->snapshots()) {
                if (snapshot.id == QStringLiteral("claude"))
                    return snapshot.ringText() == ring;
            }
            return false;
        };
        for (int i = 0; i < 100 && delegate.store()->isRefreshInFlight(); ++i)
            changes.wait(100);
        delegate.store()->refresh();
        for (int i = 0; i < 100 && !shown(); ++i)
            changes.wait(100);
        ASSERT_TRUE(shown()) << round;
        QList<LoopbackHttpServer::Request> readings;
        for (const auto& request : server.requests()) {
            if (request.path == "/api/oauth/usage")
                readings.append(request);
        }
        ASSERT_EQ(readings.size(), round + 1);
        for (const auto& request : readings)
            EXPECT_EQ(request.header("authorization"), QByteArray("Bearer sk-app-token")) << round;
    }
    delegate.applicationWillTerminate();
}
