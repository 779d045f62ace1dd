#include "TestAppEnvironment.h"

#include "app/AppDelegate.h"
#include "core/UserDefaults.h"
#include "notch/NotchViewModel.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/testing/TestServices.h"
#include "settings/Updater.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrivateKeyring.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"
#include "usage/UsageStore.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

// The running app over a real Secret Service (a private gnome-keyring on a private bus): while
// it runs, Antigravity signs in again, its keyring library replacing its item; the very next
// reading sends the new token.
TEST(AppKeyringLoginTest, AnAntigravityItemReplacedInTheKeyringIsSentByTheNextRequest)
{
    ASSERT_TRUE(tvtest::PrivateKeyring::instance().ready()) << tvtest::PrivateKeyring::instance().why().toStdString();
    TempHome home;
    LoopbackHttpServer server;
    auto defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
    defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
    platform::TestServices services;
    services.clock->setNow(QDateTime::currentDateTimeUtc());
    auto keyring = std::make_shared<platform::SecretServiceKeychain>();

    const QString service = QStringLiteral("gemini");
    const QString user = QStringLiteral("antigravity");
    keyring->remove(service, user);
    // Antigravity's keyring library stores the JSON as it is, replacing the item it had.
    const auto signIn = [&](int round) {
        const QByteArray login = R"({"auth_method":"consumer","token":{"access_token":"ya29.round-)"
            + QByteArray::number(round) + R"(","expiry":")"
            + QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate).toUtf8() + R"("}})";
        return keyring->add(service, user, QStringLiteral("Antigravity"), login, false);
    };
    const auto answer = [&](int percent) {
        server.enqueue("/v1internal:loadCodeAssist", LoopbackHttpServer::Reply::json(200, "{}"));
        server.enqueue("/v1internal:retrieveUserQuotaSummary",
                       LoopbackHttpServer::Reply::json(200, R"({"buckets":[{"name":"gemini-pro","displayName":"Pro","used":)"
                                                                + QByteArray::number(percent) + R"(,"limit":100}]})"));
    };
    const auto quotaRequests = [&] {
        QList<LoopbackHttpServer::Request> found;
        for (const auto& request : server.requests()) {
            if (request.path == "/v1internal:retrieveUserQuotaSummary")
                found.append(request);
        }
        return found;
    };
    ASSERT_EQ(signIn(1), platform::Keychain::Status::Ok);
    answer(11);

    AppEnvironment env = testAppEnvironment(services, home.path(), defaults.get());
    env.services.keychain = keyring;
    qputenv("TALLYVANE_ENDPOINT_ANTIGRAVITY_CLOUD", server.baseUrl().toString().toUtf8());
    AppDelegate delegate(env);
    delegate.applicationDidFinishLaunching();
    qunsetenv("TALLYVANE_ENDPOINT_ANTIGRAVITY_CLOUD");

    const auto ring = [&]() -> QString {
        for (const ProviderSnapshot& snapshot : delegate.notchModel()->snapshots()) {
            if (snapshot.id == QStringLiteral("gemini"))
                return snapshot.ringText();
        }
        return {};
    };
    const auto waitForRing = [&](const QString& expected) {
        QSignalSpy changes(delegate.notchModel(), &NotchViewModel::snapshotsChanged);
        for (int i = 0; i < 300 && ring() != expected; ++i)
            changes.wait(100);
        return ring() == expected;
    };
    const auto waitIdle = [&] {
        QSignalSpy settled(delegate.store(), &UsageStore::refreshingChanged);
        for (int i = 0; i < 300 && delegate.store()->isRefreshInFlight(); ++i)
            settled.wait(100);
    };
    ASSERT_TRUE(waitForRing(QStringLiteral("11%")));
    ASSERT_EQ(quotaRequests().size(), 1);
    EXPECT_EQ(quotaRequests().last().header("authorization"), "Bearer ya29.round-1");

    for (int round = 2; round <= 5; ++round) {
        waitIdle();
        // The keyring dates its items to the second: Antigravity signs in again a second later.
        const qint64 written = keyring->find(service, user).value.at(0).modifiedAt.toSecsSinceEpoch();
        QElapsedTimer waited;
        waited.start();
        while (QDateTime::currentSecsSinceEpoch() <= written && waited.elapsed() < 10'000)
            QThread::yieldCurrentThread();
        ASSERT_EQ(signIn(round), platform::Keychain::Status::Ok) << round;
        answer(10 + round);
        delegate.store()->refresh();
        ASSERT_TRUE(waitForRing(QString::number(10 + round) + QLatin1Char('%'))) << round;
        ASSERT_EQ(quotaRequests().size(), round);
        EXPECT_EQ(quotaRequests().last().header("authorization"), "Bearer ya29.round-" + QByteArray::number(round))
            << round;
    }
    waitIdle();
    QThreadPool::globalInstance()->waitForDone();
    delegate.applicationWillTerminate();
    keyring->remove(service, user);
}

// The keyring dates its items to the second, so its stamp cannot tell a login read at the
// start of a second from one written again later in that second. Antigravity signs in, is
// read, and signs in again within that same second, round after round: the next request
// sends the newest token every time.
TEST(AppKeyringLoginTest, AnItemReplacedWithinTheSecondOfARead)
{
    ASSERT_TRUE(tvtest::PrivateKeyring::instance().ready()) << tvtest::PrivateKeyring::instance().why().toStdString();
    TempHome home;
    LoopbackHttpServer server;
    auto defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
    defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
    platform::TestServices services;
    services.clock->setNow(QDateTime::currentDateTimeUtc());
    auto keyring = std::make_shared<platform::SecretServiceKeychain>();

    const QString service = QStringLiteral("gemini");
    const QString user = QStringLiteral("antigravity");
    keyring->remove(service, user);
    const auto signIn = [&](const QByteArray& token) {
        const QByteArray login = R"({"auth_method":"consumer","token":{"access_token":")" + token + R"(","expiry":")"
            + QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate).toUtf8() + R"("}})";
        EXPECT_EQ(keyring->add(service, user, QStringLiteral("Antigravity"), login, false),
                  platform::Keychain::Status::Ok);
        return keyring->find(service, user).value.at(0).modifiedAt;
    };
    int percent = 10;
    const auto answer = [&] {
        ++percent;
        server.enqueue("/v1internal:loadCodeAssist", LoopbackHttpServer::Reply::json(200, "{}"));
        server.enqueue("/v1internal:retrieveUserQuotaSummary",
                       LoopbackHttpServer::Reply::json(200, R"({"buckets":[{"name":"gemini-pro","used":)"
                                                                + QByteArray::number(percent) + R"(,"limit":100}]})"));
    };
    const auto lastTokenSent = [&]() -> QByteArray {
        QByteArray sent;
        for (const auto& request : server.requests())
            if (request.path == "/v1internal:retrieveUserQuotaSummary")
                sent = request.header("authorization");
        return sent;
    };
    signIn("ya29.first");
    answer();

    AppEnvironment env = testAppEnvironment(services, home.path(), defaults.get());
    env.services.keychain = keyring;
    qputenv("TALLYVANE_ENDPOINT_ANTIGRAVITY_CLOUD", server.baseUrl().toString().toUtf8());
    AppDelegate delegate(env);
    delegate.applicationDidFinishLaunching();
    qunsetenv("TALLYVANE_ENDPOINT_ANTIGRAVITY_CLOUD");
    const auto ring = [&]() -> QString {
        for (const ProviderSnapshot& snapshot : delegate.notchModel()->snapshots())
            if (snapshot.id == QStringLiteral("gemini"))
                return snapshot.ringText();
        return {};
    };
    // A reading with the keyring as it stands: true once its figure shows and every reading ended.
    const auto read = [&] {
        answer();
        delegate.store()->refresh();
        const QString expected = QString::number(percent) + QLatin1Char('%');
        return waitFor([&] {
            services.timers->fire(UsageStore::kRefreshingLinger);
            return ring() == expected && delegate.store()->refreshing().isEmpty();
        }, 20'000);
    };
    ASSERT_TRUE(waitFor([&] { return ring() == QStringLiteral("11%") && delegate.store()->refreshing().isEmpty(); },
                        20'000));

    int rounds = 0;
    QElapsedTimer running;
    running.start();
    for (int attempt = 0; rounds < 3 && running.elapsed() < 60'000; ++attempt) {
        const QByteArray early = "ya29.early-" + QByteArray::number(attempt);
        const QByteArray late = "ya29.late-" + QByteArray::number(attempt);
        // Starts at the top of a second, so the read and both writes fit inside it.
        while (QDateTime::currentDateTimeUtc().time().msec() > 50)
            QThread::msleep(5);
        const QDateTime first = signIn(early);
        ASSERT_TRUE(read()) << attempt;
        EXPECT_EQ(lastTokenSent(), "Bearer " + early) << attempt;
        const QDateTime second = signIn(late);
        if (second != first)
            continue;  // the second ran out on this machine: the stamps tell the writes apart anyway
        ++rounds;
        ASSERT_TRUE(read()) << attempt;
        EXPECT_EQ(lastTokenSent(), "Bearer " + late) << attempt;
    }
    EXPECT_EQ(rounds, 3) << "no three rounds fitted within one second each";
    QThreadPool::globalInstance()->waitForDone();
    delegate.applicationWillTerminate();
    keyring->remove(service, user);
}
