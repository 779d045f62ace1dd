#pragma once

// The composed app launched with Claude Code signed in, its reading served by a loopback
// server; for the tests that drive the app's windows.

#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"

#include "notch/NotchViewModel.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "settings/Updater.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "usage/UsageStore.h"

#include <QDateTime>
#include <QSettings>
#include <QTest>
#include <QThreadPool>

#include <memory>

struct ClaudeLaunch {
    TempHome home;
    LoopbackHttpServer server;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;
    std::unique_ptr<AppDelegate> delegate;

    ClaudeLaunch()
    {
        const qint64 expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600).toMSecsSinceEpoch();
        home.write(QStringLiteral(".claude/.credentials.json"),
                   QStringLiteral(R"({"claudeAiOauth":{"accessToken":"sk-routes","refreshToken":"rt-routes",)"
                                  R"("expiresAt":%1,"subscriptionType":"max","scopes":["user:inference"]}})")
                       .arg(expiresAt)
                       .toUtf8());
        server.enqueue("/api/oauth/usage",
                       LoopbackHttpServer::Reply::json(
                           200, R"({"five_hour":{"utilization":40,"resets_at":"2030-01-01T00:00:00Z"},)"
                                R"("seven_day":{"utilization":10,"resets_at":"2030-01-05T00:00:00Z"}})"));
        defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
        defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
        defaults->setValue(QStringLiteral("appPresence"), QStringLiteral("both"));
        services.clock->setNow(QDateTime::currentDateTimeUtc());
    }

    ~ClaudeLaunch()
    {
        if (!delegate)
            return;
        // A reading still in flight resumes when its keyring read finishes: let it settle
        // now, against this launch's clock, server and network, not in the next test's.
        (void)QTest::qWaitFor([&] { return !delegate->store()->isRefreshInFlight(); }, 5000);
        QThreadPool::globalInstance()->waitForDone();
        delegate->applicationWillTerminate();
    }

    // Builds and starts the app; a test may first change the environment it is given.
    void launch(const std::function<void(AppEnvironment&)>& adjust = {})
    {
        AppEnvironment env = testAppEnvironment(services, home.path(), defaults.get());
        if (adjust)
            adjust(env);
        qputenv("TALLYVANE_ENDPOINT_CLAUDE_API", server.baseUrl().toString().toUtf8());
        delegate = std::make_unique<AppDelegate>(env);
        delegate->applicationDidFinishLaunching();
        qunsetenv("TALLYVANE_ENDPOINT_CLAUDE_API");
    }

    // Waits until the notch shows the Claude reading; its ring's index (-1: it never did).
    int claudeRing()
    {
        const auto index = [&]() -> int {
            const QList<ProviderSnapshot>& snapshots = delegate->notchModel()->snapshots();
            for (int i = 0; i < snapshots.size(); ++i)
                if (snapshots.at(i).id == QStringLiteral("claude") && !snapshots.at(i).windows.isEmpty())
                    return i;
            return -1;
        };
        (void)QTest::qWaitFor([&] { return index() >= 0; }, 5000);
        return index();
    }
};
