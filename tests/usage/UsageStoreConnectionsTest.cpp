#include "StoreFixture.h"
#include "usage/UsagePrinters.h"

#include <QFile>
#include <QSignalSpy>

TEST_F(StoreFixtureTest, SingleProviderRefreshReplacesInPlaceAndLingersInRefreshing)
{
    UsageStore& s = makeStore();
    s.refresh();
    beta->defaultAnswer = FakeProvider::ok(0.9);
    s.refreshProvider(QStringLiteral("beta"));
    EXPECT_EQ(ids(), (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_EQ(snapshot("beta")->ringText(), QStringLiteral("90%"));
    EXPECT_TRUE(s.refreshing().contains(QStringLiteral("beta")));  // for 0.38 s after publishing
    s.refresh();  // a full refresh leaves it to its own reading and reads the others
    EXPECT_EQ(alpha->fetchCalls, 2);
    EXPECT_EQ(beta->fetchCalls, 2);
    timers.fire(380ms);
    EXPECT_TRUE(s.refreshing().isEmpty());
}

TEST_F(StoreFixtureTest, ReconnectingOrSigningOutKeepsTheRingAtItsPlace)
{
    UsageStore& s = makeStore({QStringLiteral("beta")});
    alpha->holdFetches = true;
    s.refresh();
    // Switched back on while a full refresh runs: the ring shows at once, in provider order,
    // and is read on its own (the running refresh listed its providers before the change).
    s.setDisconnected({});
    EXPECT_EQ(ids(), (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_EQ(beta->fetchCalls, 1);
    alpha->release();
    EXPECT_EQ(ids(), (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_EQ(snapshot("beta")->ringText(), QStringLiteral("25%"));

    // Signed out: the ring stays, without its reading, ready to sign in again.
    timers.fire(380ms);
    s.signOut(QStringLiteral("gamma"));
    EXPECT_EQ(ids(), (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_TRUE(snapshot("gamma")->windows.isEmpty());
    EXPECT_TRUE(snapshot("gamma")->canSignInByClick);
}

TEST_F(StoreFixtureTest, SignOutDropsAReadingInFlightAndTheArchivedOne)
{
    UsageStore& s = makeStore();
    s.refresh();
    beta->holdFetches = true;
    s.refreshProvider(QStringLiteral("beta"));
    s.signOut(QStringLiteral("beta"));
    ASSERT_NE(snapshot("beta"), nullptr);
    EXPECT_TRUE(snapshot("beta")->windows.isEmpty());
    EXPECT_FALSE(archive().load().contains(QStringLiteral("beta")));
    beta->release();
    EXPECT_TRUE(snapshot("beta")->windows.isEmpty());
    EXPECT_FALSE(s.lastGood().contains(QStringLiteral("beta")));
    EXPECT_FALSE(s.refreshing().contains(QStringLiteral("beta")));
}

TEST_F(StoreFixtureTest, RetryDuringAFullRefreshForgetsCredentialsButStartsNoSecondRead)
{
    beta->holdFetches = true;
    UsageStore& s = makeStore();
    s.refresh();
    s.retry(QStringLiteral("beta"));  // while beta's reading is in flight
    EXPECT_EQ(beta->forgetCalls, 1);
    EXPECT_EQ(beta->fetchCalls, 1);
    beta->release();
    EXPECT_EQ(beta->fetchCalls, 1);
    EXPECT_TRUE(s.refreshing().isEmpty());
}

TEST_F(StoreFixtureTest, DisconnectingRemovesReadingAndRefusalAndReconnectingRefreshes)
{
    beta->defaultAnswer = FakeProvider::fails(UsageProviderError::accessDenied());
    UsageStore& s = makeStore();
    s.refresh();
    archive().save(s.lastGood());
    ASSERT_TRUE(s.refusedAccess().contains(QStringLiteral("beta")));
    s.setDisconnected({QStringLiteral("alpha"), QStringLiteral("beta")});
    EXPECT_EQ(ids(), QStringList{"gamma"});
    EXPECT_TRUE(s.refusedAccess().isEmpty());
    EXPECT_FALSE(archive().load().contains(QStringLiteral("alpha")));

    QSignalSpy published(&s, &UsageStore::snapshotsChanged);
    s.setDisconnected({QStringLiteral("alpha"), QStringLiteral("beta")});  // the same set: nothing at all
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(gamma->fetchCalls, 2);

    s.setDisconnected({QStringLiteral("beta")});
    EXPECT_EQ(alpha->fetchCalls, 2);
    EXPECT_EQ(ids(), (QStringList{"alpha", "gamma"}));
}

TEST_F(StoreFixtureTest, SummariesListDisconnectedProvidersWithoutAskingThemForAnAccount)
{
    UsageStore& s = makeStore({QStringLiteral("gamma")});
    const auto summaries = s.providerSummaries();
    ASSERT_EQ(summaries.size(), 3);
    EXPECT_EQ(summaries[2].id, QStringLiteral("gamma"));
    EXPECT_FALSE(summaries[2].account.has_value());
    EXPECT_EQ(gamma->accountCalls, 0);
    EXPECT_TRUE(summaries[0].account.has_value());
}

TEST_F(StoreFixtureTest, ConnectSignsInWhenNeededAndOtherwiseRefreshesAlone)
{
    UsageStore& s = makeStore();
    alpha->defaultAnswer = FakeProvider::fails(UsageProviderError::needsAuth());
    s.refresh();
    EXPECT_TRUE(s.connectProvider(QStringLiteral("alpha")));  // needsAuth: the sign-in route, account or not
    EXPECT_EQ(alpha->presentCalls, 1);
    EXPECT_EQ(alpha->accountCalls, 0);

    const int before = beta->fetchCalls;
    EXPECT_TRUE(s.connectProvider(QStringLiteral("beta")));
    EXPECT_EQ(beta->presentCalls, 0);
    EXPECT_EQ(beta->fetchCalls, before + 1);

    gamma->accountValue.reset();
    EXPECT_TRUE(s.connectProvider(QStringLiteral("gamma")));  // no account: sign in
    EXPECT_EQ(gamma->presentCalls, 1);
    EXPECT_FALSE(s.connectProvider(QStringLiteral("nobody")));
}

TEST_F(StoreFixtureTest, ConnectWaitsForAnAccountStillBeingLookedFor)
{
    UsageStore& s = makeStore();
    s.refresh();
    for (const bool signedIn : {true, false}) {
        beta->accountValue.reset();
        beta->accountGate = std::make_shared<FetchGate>();
        const int fetches = beta->fetchCalls;
        const int presents = beta->presentCalls;
        EXPECT_TRUE(s.connectProvider(QStringLiteral("beta")));
        EXPECT_EQ(beta->presentCalls, presents);  // no login before the account is known
        if (signedIn)
            beta->accountValue = ProviderAccount{std::nullopt, std::nullopt, QStringLiteral("test"), std::nullopt};
        const auto gate = std::exchange(beta->accountGate, nullptr);
        gate->open();
        EXPECT_EQ(beta->presentCalls, presents + (signedIn ? 0 : 1)) << signedIn;
        EXPECT_EQ(beta->fetchCalls, fetches + (signedIn ? 1 : 0)) << signedIn;
        timers.fire(380ms);
    }
}

TEST_F(StoreFixtureTest, SignInWatchRetriesFortyFourTimesThenEndsSilently)
{
    alpha->defaultAnswer = FakeProvider::fails(UsageProviderError::needsAuth());
    UsageStore& s = makeStore();
    int signedIn = 0;
    QObject::connect(&s, &UsageStore::signedIn, [&](const QString&) { ++signedIn; });
    s.refresh();
    ASSERT_TRUE(s.signIn(QStringLiteral("alpha")));
    ASSERT_TRUE(s.signIn(QStringLiteral("alpha")));  // twice: one watch, a fresh count
    EXPECT_EQ(timers.count(4s), 1);
    for (int i = 0; i < 45; ++i) {
        timers.fire(4s);
        timers.fire(380ms);
    }
    EXPECT_EQ(alpha->forgetCalls, 44);
    EXPECT_FALSE(s.hasSignInWatch(QStringLiteral("alpha")));
    EXPECT_EQ(timers.count(4s), 0);
    EXPECT_EQ(signedIn, 0);
}

TEST_F(StoreFixtureTest, SignInWatchReportsSuccessOnceTheReadingIsOk)
{
    alpha->defaultAnswer = FakeProvider::fails(UsageProviderError::needsAuth());
    UsageStore& s = makeStore();
    QStringList signedIn;
    QObject::connect(&s, &UsageStore::signedIn, [&](const QString& id) { signedIn.append(id); });
    s.refresh();
    ASSERT_TRUE(s.signIn(QStringLiteral("alpha")));
    timers.fire(4s);  // still signed out: retries
    timers.fire(380ms);
    alpha->defaultAnswer = FakeProvider::ok(0.3);
    timers.fire(4s);  // sees needsAuth, retries; the retry succeeds
    timers.fire(380ms);
    EXPECT_TRUE(signedIn.isEmpty());
    timers.fire(4s);
    EXPECT_EQ(signedIn, QStringList{"alpha"});
    EXPECT_FALSE(s.hasSignInWatch(QStringLiteral("alpha")));
}

TEST_F(StoreFixtureTest, SignInWatchIgnoresWindowsThatAreNotOk)
{
    UsageStore& s = makeStore();
    s.refresh();
    alpha->defaultAnswer = [](const FakeProvider& p) {
        ProviderSnapshot snapshot = p.reading(0.3);
        snapshot.status = ProviderStatus::stale(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        return snapshot;
    };
    s.refreshProvider(QStringLiteral("alpha"));
    timers.fire(380ms);
    int signedIn = 0;
    QObject::connect(&s, &UsageStore::signedIn, [&](const QString&) { ++signedIn; });
    ASSERT_TRUE(s.signIn(QStringLiteral("alpha")));
    for (int i = 0; i < 45; ++i) {
        timers.fire(4s);
        timers.fire(380ms);
    }
    EXPECT_EQ(signedIn, 0);
    EXPECT_FALSE(s.hasSignInWatch(QStringLiteral("alpha")));
}

TEST_F(StoreFixtureTest, SignInRoutesAndTheirResults)
{
    UsageStore& s = makeStore();
    alpha->route = SignInRoute::openApp(QStringLiteral("cursor"), QStringLiteral("Cursor"));
    EXPECT_FALSE(s.signIn(QStringLiteral("alpha")));  // not installed: no watch
    EXPECT_FALSE(s.hasSignInWatch(QStringLiteral("alpha")));
    desktop.installedApps = {QStringLiteral("cursor")};
    EXPECT_TRUE(s.signIn(QStringLiteral("alpha")));
    EXPECT_EQ(desktop.openedApps, QStringList{"cursor"});
    EXPECT_TRUE(s.hasSignInWatch(QStringLiteral("alpha")));

    beta->route = SignInRoute::terminal(QStringLiteral("codex login"), QStringLiteral("Codex"));
    EXPECT_TRUE(s.signIn(QStringLiteral("beta")));
    ASSERT_EQ(desktop.openedScripts.size(), 1);
    EXPECT_TRUE(desktop.openedScripts[0].endsWith(QStringLiteral("/SignIn/sign-in-beta.command")));
    EXPECT_TRUE(QFile::exists(desktop.openedScripts[0]));
    EXPECT_TRUE(s.hasSignInWatch(QStringLiteral("beta")));

    desktop.terminal.reset();
    EXPECT_FALSE(s.signIn(QStringLiteral("beta")));

    gamma->route = SignInRoute::guidance(QStringLiteral("Use the tool"));
    EXPECT_FALSE(s.signIn(QStringLiteral("gamma")));
    EXPECT_FALSE(s.hasSignInWatch(QStringLiteral("gamma")));

    s.stop();
    EXPECT_FALSE(s.hasSignInWatch(QStringLiteral("alpha")));
    EXPECT_EQ(timers.count(), 0);
}
