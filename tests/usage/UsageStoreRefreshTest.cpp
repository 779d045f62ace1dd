#include "StoreFixture.h"

#include "usage/UsageTexts.h"

#include "platform/Logging.h"
#include "platform/testing/ManualClock.h"
#include "usage/UsagePrinters.h"

#include <QSignalSpy>

#include <stdexcept>

TEST_F(StoreFixtureTest, SeedsFromTheArchiveAsStaleAndPlaceholdersOtherwise)
{
    const QDateTime readAt = clock.now().addSecs(-5);
    archive().save({{QStringLiteral("beta"), {beta->reading(0.4), readAt}}});

    UsageStore& s = makeStore();
    ASSERT_EQ(ids(), (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_EQ(snapshot("beta")->status, ProviderStatus::stale(readAt));  // even when only seconds old
    EXPECT_EQ(snapshot("beta")->windows.size(), 1);
    EXPECT_EQ(snapshot("alpha")->status, ProviderStatus::stale(distantPast()));
    EXPECT_TRUE(snapshot("alpha")->windows.isEmpty());
    EXPECT_TRUE(snapshot("alpha")->canSignInByClick);
    EXPECT_EQ(alpha->fetchCalls, 0);
    EXPECT_FALSE(s.isStarted());
}

TEST_F(StoreFixtureTest, ConstructionDropsDisconnectedReadingsFromTheArchive)
{
    archive().save({{QStringLiteral("beta"), {beta->reading(0.4), clock.now()}},
                    {QStringLiteral("alpha"), {alpha->reading(0.1), clock.now()}}});
    makeStore({QStringLiteral("beta")});
    EXPECT_EQ(ids(), (QStringList{"alpha", "gamma"}));
    EXPECT_EQ(archive().load().keys(), QStringList{"alpha"});
}

TEST_F(StoreFixtureTest, GuidanceRoutePlaceholderCannotSignInByClick)
{
    gamma->route = SignInRoute::guidance(QStringLiteral("Set it up elsewhere"));
    makeStore();
    EXPECT_FALSE(snapshot("gamma")->canSignInByClick);
}

TEST_F(StoreFixtureTest, IdleTicksRefreshOnlyOnceThreeHundredSecondsHavePassed)
{
    UsageStore& s = makeStore();
    s.start();
    EXPECT_EQ(alpha->fetchCalls, 1);  // the first refresh runs from start()
    for (int i = 0; i < 4; ++i)
        tick();  // 60, 120, 180, 240 s
    EXPECT_EQ(alpha->fetchCalls, 1);
    tick();  // 300 s
    EXPECT_EQ(alpha->fetchCalls, 2);
    tick();
    EXPECT_EQ(alpha->fetchCalls, 2);
}

TEST_F(StoreFixtureTest, BusyAgentsRefreshOnEveryTick)
{
    UsageStore& s = makeStore();
    bool busy = true;
    s.setIsBusy([&busy] { return busy; });
    s.start();
    tick();
    tick();
    EXPECT_EQ(beta->fetchCalls, 3);
    busy = false;
    tick();
    EXPECT_EQ(beta->fetchCalls, 3);
}

TEST_F(StoreFixtureTest, TwoStartsLeaveOneTimerAndOneRefresh)
{
    UsageStore& s = makeStore();
    s.start();
    s.start();
    EXPECT_EQ(timers.count(60s), 1);
    EXPECT_EQ(alpha->fetchCalls, 1);
    s.stop();
    EXPECT_EQ(timers.count(), 0);
    s.start();  // may start again after stop
    EXPECT_EQ(timers.count(60s), 1);
}

TEST_F(StoreFixtureTest, WakeFromSleepRefreshes)
{
    UsageStore& s = makeStore();
    s.start();
    ASSERT_EQ(alpha->fetchCalls, 1);
    clock.advance(5'000);
    timers.fire(5s);  // an ordinary wake check
    EXPECT_EQ(alpha->fetchCalls, 1);
    clock.sleep(3'600'000);  // suspended for an hour
    timers.fire(5s);
    EXPECT_EQ(alpha->fetchCalls, 2);
    timers.fire(5s);
    EXPECT_EQ(alpha->fetchCalls, 2);
}

TEST_F(StoreFixtureTest, FullRefreshReadsProvidersSideBySideAndShowsEachReadingAsItArrives)
{
    for (auto* p : {alpha.get(), beta.get(), gamma.get()})
        p->holdFetches = true;
    UsageStore& s = makeStore();
    QSignalSpy published(&s, &UsageStore::snapshotsChanged);
    // Three runs in a row; each round's readings differ from the last, so each is published.
    for (int round = 0; round < 3; ++round) {
        const double fraction = 0.1 * (round + 1);
        for (auto* p : {alpha.get(), beta.get(), gamma.get()})
            p->defaultAnswer = FakeProvider::ok(fraction);
        const QString ring = QString::number(round + 1) + QStringLiteral("0%");
        const QString before = round == 0 ? QStringLiteral("—") : QString::number(round) + QStringLiteral("0%");
        published.clear();
        s.refresh();
        EXPECT_EQ(s.refreshing(), (QSet<QString>{"alpha", "beta", "gamma"}));
        for (auto* p : {alpha.get(), beta.get(), gamma.get()})
            EXPECT_EQ(p->fetchCalls, round + 1) << round;  // all asked at once
        // Gamma answers first; its reading shows while the others still wait.
        gamma->release();
        EXPECT_EQ(published.count(), 1) << round;
        EXPECT_EQ(snapshot("gamma")->ringText(), ring) << round;
        EXPECT_EQ(snapshot("alpha")->ringText(), before) << round;
        EXPECT_EQ(s.refreshing(), (QSet<QString>{"alpha", "beta"}));
        EXPECT_TRUE(s.isRefreshInFlight());
        alpha->release();
        beta->release();
        EXPECT_EQ(published.count(), 3) << round;
        EXPECT_TRUE(s.refreshing().isEmpty());
        EXPECT_FALSE(s.isRefreshInFlight());
        for (const char* id : {"alpha", "beta", "gamma"}) {
            EXPECT_EQ(snapshot(QString::fromLatin1(id))->status, ProviderStatus::ok()) << id;
            EXPECT_EQ(snapshot(QString::fromLatin1(id))->ringText(), ring) << id;
        }
    }
}

// A provider whose reading hangs (a server that drips, a keyring prompt) keeps only itself out
// of the refreshes that overlap it: the others are read on every tick, their cards update, and
// the hanging one's card says its reading is old once it is.
TEST_F(StoreFixtureTest, AHangingProviderHoldsBackNoOther)
{
    alpha->holdFetches = true;
    alpha->defaultAnswer = FakeProvider::ok(0.2);
    archive().save({{QStringLiteral("alpha"), {alpha->reading(0.9), clock.now()}}});
    UsageStore& s = makeStore();
    s.setIsBusy([] { return true; });
    s.start();
    platform::TestLogSink sink;
    for (int round = 1; round <= 6; ++round) {
        const double fraction = 0.1 * round;
        beta->defaultAnswer = FakeProvider::ok(fraction);
        gamma->defaultAnswer = FakeProvider::ok(fraction / 2);
        tick();
        EXPECT_EQ(alpha->fetchCalls, 1) << round;  // still in flight: not asked again
        EXPECT_EQ(beta->fetchCalls, round + 1) << round;
        EXPECT_EQ(gamma->fetchCalls, round + 1) << round;
        EXPECT_NEAR(*snapshot("beta")->headline()->usedFraction, fraction, 1e-9) << round;
        EXPECT_NEAR(*snapshot("gamma")->headline()->usedFraction, fraction / 2, 1e-9) << round;
        EXPECT_EQ(s.refreshing(), QSet<QString>{"alpha"}) << round;
        EXPECT_FALSE(snapshot("beta")->ageText(clock.now())) << round;
    }
    EXPECT_TRUE(sink.contains(QStringLiteral("still reading, not asked again: Alpha")));
    EXPECT_FALSE(sink.contains(QStringLiteral("refresh skipped")));
    // Seeded from the archive, six minutes ago: its card says how old the reading is.
    EXPECT_EQ(snapshot("alpha")->ageText(clock.now()), QStringLiteral("6 min ago"));

    alpha->release();
    EXPECT_EQ(snapshot("alpha")->ringText(), QStringLiteral("20%"));
    EXPECT_FALSE(snapshot("alpha")->ageText(clock.now()));
    EXPECT_TRUE(s.refreshing().isEmpty());
    alpha->holdFetches = false;
    tick();
    EXPECT_EQ(alpha->fetchCalls, 2);
}

// A reading shown after failures says its age once it is older than the idle cadence (300 s
// and a tick), counted at the time the card is drawn, and the card says why no newer one came.
TEST_F(StoreFixtureTest, AnOldReadingSaysItsAgeAndWhyNoNewerOneCame)
{
    UsageStore& s = makeStore();
    s.refresh();
    const QDateTime readAt = clock.now();
    beta->defaultAnswer = FakeProvider::fails(UsageProviderError::badResponse(503));
    const struct {
        qint64 seconds;
        const char* age;
    } rounds[] = {{120, nullptr}, {300, nullptr}, {361, "6 min ago"}, {600, "10 min ago"}, {850, "14 min ago"}};
    for (const auto& round : rounds) {
        clock.setNow(readAt.addSecs(round.seconds));
        s.refresh();
        const ProviderSnapshot* card = snapshot("beta");
        EXPECT_EQ(card->ringText(), QStringLiteral("25%")) << round.seconds;
        EXPECT_EQ(card->ageText(clock.now()), round.age ? std::optional(QString::fromLatin1(round.age)) : std::nullopt)
            << round.seconds;
        EXPECT_EQ(card->noticeText(clock.now()), QStringLiteral("Couldn't read usage — %1").arg(httpFailureReason(503)))
            << round.seconds;
        // Counted when drawn, not when published.
        EXPECT_EQ(card->ageText(clock.now().addSecs(1800)),
                  QStringLiteral("%1 min ago").arg((round.seconds + 1800 + 30) / 60))
            << round.seconds;
        EXPECT_FALSE(snapshot("alpha")->ageText(clock.now())) << round.seconds;
    }
}

TEST_F(StoreFixtureTest, RefreshDuringRefreshIsSkippedWithOneLogLine)
{
    for (auto* p : {alpha.get(), beta.get(), gamma.get()})
        p->holdFetches = true;
    UsageStore& s = makeStore();
    s.refresh();
    const auto attempt = s.lastAttempt();
    clock.advance(1'000);
    platform::TestLogSink sink;
    s.refresh();
    EXPECT_TRUE(sink.contains(QStringLiteral("refresh skipped: one already in flight")));
    EXPECT_EQ(s.lastAttempt(), attempt);
    EXPECT_EQ(alpha->fetchCalls, 1);
}

TEST_F(StoreFixtureTest, FailureKeepsTheLastReadingUntilItIsStale)
{
    UsageStore& s = makeStore();
    const QDateTime readAt = clock.now();
    alpha->defaultAnswer = [](const FakeProvider& p) {
        ProviderSnapshot reading = p.reading(0.25);
        reading.notice = QStringLiteral("told once");
        return reading;
    };
    s.refresh();
    ASSERT_EQ(snapshot("alpha")->ringText(), QStringLiteral("25%"));
    EXPECT_EQ(snapshot("alpha")->notice, QStringLiteral("told once"));

    alpha->defaultAnswer = FakeProvider::fails(UsageProviderError::badResponse(503));
    clock.advance(600'000);
    s.refresh();
    EXPECT_EQ(snapshot("alpha")->status, ProviderStatus::ok());  // its own status, 600 s on
    EXPECT_EQ(snapshot("alpha")->ringText(), QStringLiteral("25%"));
    // The kept reading does not tell its notice again; the card says why no newer one came.
    EXPECT_EQ(snapshot("alpha")->notice, QStringLiteral("Couldn't read usage — %1").arg(httpFailureReason(503)));

    clock.advance(301'000);  // 901 s after the reading
    s.refresh();
    EXPECT_EQ(snapshot("alpha")->status, ProviderStatus::stale(readAt));
    EXPECT_EQ(snapshot("alpha")->windows.size(), 1);
}

TEST_F(StoreFixtureTest, FailureWithoutReadingShowsPlaceholderWithItsStatus)
{
    struct Case {
        FakeProvider::Answer answer;
        ProviderStatus expected;
    };
    platform::ManualClock& c = clock;
    const std::vector<Case> cases{
        {FakeProvider::fails(UsageProviderError::badResponse(503)),
         ProviderStatus::error(httpFailureReason(503))},
        // An answer that is no reading says so, never "HTTP 0".
        {FakeProvider::fails(UsageProviderError::notUsage()),
         ProviderStatus::error(QStringLiteral("the service answered with something that is not a usage reading."))},
        {FakeProvider::fails(DecodingError(QStringLiteral("wrong type"))),
         ProviderStatus::error(QStringLiteral("the service answered with something that is not a usage reading."))},
        {FakeProvider::fails(UsageProviderError::badResponse(0)),
         ProviderStatus::error(QStringLiteral("its answer couldn't be read. It's asked again at the next refresh."))},
        {FakeProvider::fails(std::runtime_error("socket")),
         ProviderStatus::error(QStringLiteral("Reading unavailable. Try again or reconnect the provider."))},
        {FakeProvider::fails(UsageProviderError::rateLimited(30)), ProviderStatus::stale(c.now())},
        {FakeProvider::fails(UsageProviderError::credentialExpired()), ProviderStatus::needsAuth()},
        {FakeProvider::fails(UsageProviderError::nothingMetered(QStringLiteral("Free plan"))),
         ProviderStatus::unsupported(QStringLiteral("Free plan"))},
        {FakeProvider::fails(UsageProviderError::needsAuth()), ProviderStatus::needsAuth()},
        {FakeProvider::fails(UsageProviderError::accessDenied()), ProviderStatus::accessDenied()},
        // A sign-in that says what to do is a sign-in state, whether lapsed or never there.
        {FakeProvider::fails(UsageProviderError::credentialExpired(QStringLiteral("Start the keyring."))),
         ProviderStatus::needsAuth(QStringLiteral("Start the keyring."))},
        {FakeProvider::fails(UsageProviderError::needsAuth(QStringLiteral("Open Alpha."))),
         ProviderStatus::needsAuth(QStringLiteral("Open Alpha."))},
    };
    for (const Case& testCase : cases) {
        alpha->defaultAnswer = testCase.answer;
        makeStore().refresh();
        const ProviderSnapshot* s = snapshot("alpha");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->status, testCase.expected) << s->statusMessage().value_or(QString()).toStdString();
        EXPECT_TRUE(s->windows.isEmpty());
        EXPECT_TRUE(s->canSignInByClick);
    }
}

TEST_F(StoreFixtureTest, NeedsAuthDeletesTheLastReadingInMemoryAndInTheDefaults)
{
    UsageStore& s = makeStore();
    s.refresh();
    ASSERT_TRUE(archive().load().contains(QStringLiteral("alpha")));
    alpha->defaultAnswer = FakeProvider::fails(UsageProviderError::needsAuth());
    s.refresh();
    EXPECT_FALSE(s.lastGood().contains(QStringLiteral("alpha")));
    EXPECT_FALSE(archive().load().contains(QStringLiteral("alpha")));
    EXPECT_TRUE(archive().load().contains(QStringLiteral("beta")));
    EXPECT_EQ(snapshot("alpha")->status, ProviderStatus::needsAuth());
    EXPECT_TRUE(snapshot("alpha")->windows.isEmpty());
}

TEST_F(StoreFixtureTest, AccessDeniedAndExpiredCredentialsAreTrackedUntilTheNextSuccess)
{
    UsageStore& s = makeStore();
    s.refresh();
    alpha->defaultAnswer = FakeProvider::fails(UsageProviderError::accessDenied());
    beta->defaultAnswer = FakeProvider::fails(UsageProviderError::credentialExpired());
    s.refresh();
    EXPECT_TRUE(s.refusedAccess().contains(QStringLiteral("alpha")));  // while the last reading shows
    EXPECT_EQ(snapshot("alpha")->ringText(), QStringLiteral("25%"));
    EXPECT_TRUE(s.hasExpiredCredential(QStringLiteral("beta")));

    alpha->defaultAnswer = FakeProvider::ok(0.5);
    beta->defaultAnswer = FakeProvider::ok(0.5);
    s.refresh();
    EXPECT_TRUE(s.refusedAccess().isEmpty());
    EXPECT_FALSE(s.hasExpiredCredential(QStringLiteral("beta")));
}

TEST_F(StoreFixtureTest, ProviderDisconnectedMidRefreshStaysAbsent)
{
    alpha->holdFetches = true;
    beta->holdFetches = true;
    UsageStore& s = makeStore();
    s.refresh();
    s.setDisconnected({QStringLiteral("beta")});  // while beta is being read
    EXPECT_EQ(ids(), (QStringList{"alpha", "gamma"}));
    beta->release();
    alpha->release();
    EXPECT_EQ(beta->fetchCalls, 1);  // its answer came too late to count
    EXPECT_EQ(ids(), (QStringList{"alpha", "gamma"}));
    EXPECT_FALSE(s.lastGood().contains(QStringLiteral("beta")));
}

TEST_F(StoreFixtureTest, ProviderSignedOutMidReadingDropsItsAnswerAndKeepsItsSignedOutRing)
{
    beta->holdFetches = true;
    UsageStore& s = makeStore();
    s.refresh();
    s.signOut(QStringLiteral("beta"));
    beta->release();
    EXPECT_EQ(beta->fetchCalls, 1);
    EXPECT_EQ(ids(), (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_TRUE(snapshot("beta")->windows.isEmpty());
    EXPECT_TRUE(s.refreshing().isEmpty());
}

TEST_F(StoreFixtureTest, LateAnswerAfterStopChangesNothing)
{
    for (auto* p : {alpha.get(), beta.get(), gamma.get()})
        p->holdFetches = true;
    UsageStore& s = makeStore();
    s.start();
    const auto before = s.snapshots();
    s.stop();
    QSignalSpy published(&s, &UsageStore::snapshotsChanged);
    QSignalSpy refreshing(&s, &UsageStore::refreshingChanged);
    for (auto* p : {alpha.get(), beta.get(), gamma.get()})
        p->release();
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(refreshing.count(), 0);
    EXPECT_EQ(s.snapshots(), before);
    EXPECT_FALSE(s.isRefreshInFlight());
    EXPECT_TRUE(s.lastGood().isEmpty());
}

TEST_F(StoreFixtureTest, EveryProviderDisconnectedPublishesEmptyLists)
{
    UsageStore& s = makeStore({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
    QSignalSpy refreshing(&s, &UsageStore::refreshingChanged);
    s.refresh();
    EXPECT_TRUE(s.snapshots().isEmpty());
    ASSERT_GE(refreshing.count(), 1);
    EXPECT_TRUE(s.refreshing().isEmpty());
}

TEST_F(StoreFixtureTest, DestroyedStoreIgnoresALateAnswer)
{
    alpha->holdFetches = true;
    makeStore().refresh();
    store.reset();
    ASSERT_EQ(alpha->answeredFetches, 0);
    // The answer arrives after the store is gone: it is produced, and nothing receives it
    // (the sanitizer run catches any touch of the freed store).
    alpha->release();
    QCoreApplication::processEvents();
    EXPECT_EQ(alpha->answeredFetches, 1);
    EXPECT_EQ(alpha->fetchCalls, 1);
}

TEST_F(StoreFixtureTest, AProviderStateIsLoggedOnceWhenItChangesAtItsLevel)
{
    using Level = platform::LogLevel;
    alpha->defaultAnswer = FakeProvider::fails(UsageProviderError::needsAuth());
    beta->defaultAnswer = FakeProvider::fails(UsageProviderError::badResponse(500));
    gamma->defaultAnswer = FakeProvider::fails(std::runtime_error("unexpected"));
    platform::TestLogSink sink;
    UsageStore& s = makeStore();
    s.start();
    for (int i = 0; i < 4; ++i) {
        clock.advance(300'000);
        timers.fire(60s);
    }
    ASSERT_EQ(alpha->fetchCalls, 5);

    // Each provider by the name the interface gives it, not by its id.
    const auto linesAbout = [&](const QString& name) {
        QList<platform::TestLogSink::Line> found;
        for (const auto& line : sink.lines())
            if (line.level != Level::Debug && line.message.startsWith(name))
                found.append(line);
        return found;
    };
    // Not signed in is a state: info, once. A failed request: a warning, once. Our own fault: an error, once.
    const struct {
        QString id;
        Level level;
        QString message;
    } expected[] = {
        {"Alpha", Level::Info, "Alpha: authentication_required"},
        {"Beta", Level::Warning, "Beta failed: http_500"},
        {"Gamma", Level::Error, "Gamma failed: operation_failed"},
    };
    for (const auto& e : expected) {
        const auto lines = linesAbout(e.id);
        ASSERT_EQ(lines.size(), 1) << e.id.toStdString();
        EXPECT_EQ(lines[0].level, e.level) << e.id.toStdString();
        EXPECT_EQ(lines[0].message, e.message);
    }

    // A change is logged again: the reading comes back, then fails another way.
    sink.clear();
    alpha->answers = {FakeProvider::ok(0.5), FakeProvider::fails(UsageProviderError::rateLimited(60))};
    s.refresh();
    s.refresh();
    const auto lines = linesAbout("Alpha");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].message, "Alpha reading again");
    EXPECT_EQ(lines[1].level, Level::Warning);
    EXPECT_EQ(lines[1].message, "Alpha failed: rate_limited");
}

TEST_F(StoreFixtureTest, AnExpiredSignInWithAHintSaysWhatToDoUnlessAReadingShows)
{
    const QString hint = QStringLiteral("No keyring service is running.");
    alpha->defaultAnswer = FakeProvider::fails(UsageProviderError::credentialExpired(hint));
    UsageStore& s = makeStore();
    s.refresh();
    const ProviderSnapshot* card = snapshot("alpha");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->statusMessage(), hint + QStringLiteral(" Click this ring to sign in."));
    EXPECT_NE(card->statusMessage(), QStringLiteral("Waiting for the first reading…"));

    // With a reading to show, the reading stays (the sign-in may come back by itself), and
    // the hint is told beside it with the reading's age, every round; a click signs in.
    alpha->answers = {FakeProvider::ok(0.5)};
    const QDateTime readAt = clock.now();
    s.refresh();
    const qint64 ages[] = {600, 7200, 48 * 3600};
    const char* ageTexts[] = {"10 min", "2 hr", "48 hr"};
    for (int round = 0; round < 3; ++round) {
        clock.setNow(readAt.addSecs(ages[round]));
        s.refresh();
        card = snapshot("alpha");
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->ringText(), QStringLiteral("50%")) << round;
        EXPECT_EQ(card->status, ProviderStatus::needsAuth(hint)) << round;
        EXPECT_TRUE(card->canSignInByClick) << round;
        EXPECT_EQ(card->noticeText(clock.now()),
                  hint + QStringLiteral(" Click this ring to sign in. The usage shown was read ")
                      + QString::fromLatin1(ageTexts[round]) + QStringLiteral(" ago."))
            << round;
        // The age is counted when the card is drawn.
        EXPECT_NE(card->noticeText(clock.now().addSecs(3600)), card->noticeText(clock.now())) << round;
        EXPECT_TRUE(s.lastGood().contains(QStringLiteral("alpha"))) << round;
    }

    // A route that cannot be clicked says only what to do.
    alpha->route = SignInRoute::guidance(QStringLiteral("Install Alpha."));
    s.refresh();
    EXPECT_FALSE(snapshot("alpha")->canSignInByClick);
    EXPECT_EQ(snapshot("alpha")->noticeText(clock.now()), hint + QStringLiteral(" The usage shown was read 48 hr ago."));

    // The next good reading ends it.
    alpha->answers = {FakeProvider::ok(0.6)};
    s.refresh();
    EXPECT_EQ(snapshot("alpha")->status, ProviderStatus::ok());
    EXPECT_FALSE(snapshot("alpha")->noticeText(clock.now()));
}

TEST_F(StoreFixtureTest, WhileAPauseLastsTheCardSaysWhenReadingsResume)
{
    UsageStore& s = makeStore();
    s.refresh();
    // Each round the provider reports the pause left; the card names the same time.
    const QDateTime resumesAt = clock.now().addSecs(900);
    for (int round = 0; round < 3; ++round) {
        clock.advance(60'000);
        const double left = double(clock.now().msecsTo(resumesAt)) / 1000.0;
        alpha->answers = {FakeProvider::fails(UsageProviderError::rateLimited(left))};
        beta->answers = {FakeProvider::fails(UsageProviderError::rateLimited(left))};
        s.refresh();
        EXPECT_EQ(snapshot("alpha")->ringText(), QStringLiteral("25%")) << round;
        for (const char* id : {"alpha", "beta"}) {
            const auto notice = snapshot(QString::fromLatin1(id))->noticeText(clock.now());
            ASSERT_TRUE(notice) << id << round;
            EXPECT_EQ(*notice, pauseNotice(resumesAt, clock.now())) << id << round;
            EXPECT_TRUE(notice->startsWith(QStringLiteral("Rate limited — readings resume at "))) << round;
            EXPECT_EQ(s.resumesAt(QString::fromLatin1(id)), resumesAt) << id << round;
        }
    }
    s.refresh();
    EXPECT_FALSE(snapshot("alpha")->noticeText(clock.now()));
    EXPECT_FALSE(s.lastGood().value(QStringLiteral("alpha")).snapshot.notice);
}

// The time a pause's card names is when the next request goes out: the store asks the
// provider again then, whatever the tick, and not before. Three pauses in a row.
TEST_F(StoreFixtureTest, APausedProviderIsAskedAgainWhenItsPauseEnds)
{
    UsageStore& s = makeStore();
    s.start();
    for (const int pause : {90, 420, 900}) {
        const int before = alpha->fetchCalls;
        alpha->answers = {FakeProvider::fails(UsageProviderError::rateLimited(pause))};
        s.refreshProvider(QStringLiteral("alpha"));
        timers.fire(UsageStore::kRefreshingLinger);
        const QDateTime resumesAt = clock.now().addSecs(pause);
        EXPECT_EQ(s.resumesAt(QStringLiteral("alpha")), resumesAt) << pause;
        EXPECT_EQ(snapshot("alpha")->resumesAt, resumesAt) << pause;
        EXPECT_EQ(alpha->fetchCalls, before + 1) << pause;
        EXPECT_EQ(timers.count(std::chrono::seconds(pause)), 1) << pause;
        clock.advance(qint64(pause) * 1000);
        timers.fire(std::chrono::seconds(pause));
        timers.fire(UsageStore::kRefreshingLinger);
        EXPECT_EQ(alpha->fetchCalls, before + 2) << pause;  // asked at the time shown
        EXPECT_FALSE(s.resumesAt(QStringLiteral("alpha"))) << pause;
        EXPECT_FALSE(snapshot("alpha")->noticeText(clock.now())) << pause;
    }
    // Stopping drops the next resume.
    alpha->answers = {FakeProvider::fails(UsageProviderError::rateLimited(120))};
    s.refreshProvider(QStringLiteral("alpha"));
    s.stop();
    EXPECT_EQ(timers.count(120s), 0);
}

// A pause's end asks the provider even while it still shows as refreshing after a reading of
// its own (asked by hand a moment before the end, it reported the moment left), and a resume
// is no attempt of the store's: the idle refresh of everyone keeps its five minutes.
TEST_F(StoreFixtureTest, APauseEndAsksWhileItsProviderLingersAndMovesNoOneElsesRefresh)
{
    UsageStore& s = makeStore();
    alpha->answers = {FakeProvider::fails(UsageProviderError::rateLimited(120))};
    s.start();  // the first full refresh, at 0 s
    EXPECT_EQ(alpha->fetchCalls, 1);
    EXPECT_EQ(beta->fetchCalls, 1);
    tick();  // 60 s
    alpha->answers = {FakeProvider::fails(UsageProviderError::rateLimited(59.8))};
    clock.advance(200);
    s.refreshProvider(QStringLiteral("alpha"));  // by hand, just before the end
    EXPECT_EQ(alpha->fetchCalls, 2);
    EXPECT_TRUE(s.refreshing().contains(QStringLiteral("alpha")));
    clock.advance(59'800);  // 120 s: the pause ends while the hand reading lingers
    timers.fire(59'800ms);
    EXPECT_EQ(alpha->fetchCalls, 3);
    timers.fire(UsageStore::kRefreshingLinger);
    EXPECT_FALSE(s.resumesAt(QStringLiteral("alpha")));

    // Another pause, asked for by hand at 120 s and ended by its own timer at 270 s: the
    // store's next idle refresh comes 300 s after that hand reading, not after the resume.
    alpha->answers = {FakeProvider::fails(UsageProviderError::rateLimited(150))};
    s.refreshProvider(QStringLiteral("alpha"));
    timers.fire(UsageStore::kRefreshingLinger);
    EXPECT_EQ(alpha->fetchCalls, 4);
    clock.advance(150'000);  // 270 s
    timers.fire(150s);
    timers.fire(UsageStore::kRefreshingLinger);
    EXPECT_EQ(alpha->fetchCalls, 5);
    EXPECT_EQ(beta->fetchCalls, 1);
    clock.advance(150'000);  // 420 s
    timers.fire(60s);
    EXPECT_EQ(beta->fetchCalls, 2);
    EXPECT_EQ(alpha->fetchCalls, 6);
}

// A failure says what went wrong and what to do, never "HTTP 0" or "reconnect" for a network
// fault; one of the tool's own files that may not be read is named, and the reading shown
// before stays.
TEST_F(StoreFixtureTest, EachFailureSaysWhatIsTrueAndWhatToDo)
{
    const QString cannotRead = QStringLiteral("Couldn't read usage — ");
    const struct {
        FakeProvider::Answer answer;
        const char* text;
    } cases[] = {
        {FakeProvider::fails(NetworkError(3)), "the usage server's name couldn't be looked up. Check the network connection."},
        {FakeProvider::fails(NetworkError(1)), "the usage server couldn't be reached. Check the network connection."},
        {FakeProvider::fails(NetworkError(4)), "the usage server didn't answer in time. It's asked again at the next refresh."},
        {FakeProvider::fails(NetworkError(6)),
         "no secure connection to the usage server could be made. Check the network connection and any proxy."},
        {FakeProvider::fails(NetworkError(105)), "the proxy failed the request. Check the proxy settings."},
        {FakeProvider::fails(DecodingError()), "the service answered with something that is not a usage reading."},
        {FakeProvider::fails(UsageProviderError::badResponse(0)),
         "its answer couldn't be read. It's asked again at the next refresh."},
        {FakeProvider::fails(UsageProviderError::badResponse(503)),
         "the service had an error (HTTP 503). It's asked again at the next refresh."},
        {FakeProvider::fails(UsageProviderError::badResponse(404)),
         "the service turned the request down (HTTP 404). It's asked again at the next refresh."},
        {FakeProvider::fails(UsageProviderError::badResponse(302)),
         "the service answered with something that is not a usage reading (HTTP 302). It's asked again at the next "
         "refresh."},
        {FakeProvider::fails(UsageProviderError::noLimits()),
         "the service reported no limits. It's asked again at the next refresh."},
        {FakeProvider::fails(UsageProviderError::unreadable(QStringLiteral("Tallyvane isn't allowed to read /h/auth.json."))),
         "Tallyvane isn't allowed to read /h/auth.json."},
    };
    UsageStore& s = makeStore();
    for (const auto& c : cases) {
        alpha->answers = {c.answer};
        s.refresh();
        EXPECT_EQ(snapshot("alpha")->statusMessage(), cannotRead + QString::fromUtf8(c.text)) << c.text;
    }
    // Beside a reading the same words come as the card's notice, and the reading stays.
    alpha->answers = {FakeProvider::ok(0.4)};
    s.refresh();
    for (const auto& c : cases) {
        alpha->answers = {c.answer};
        s.refresh();
        EXPECT_EQ(snapshot("alpha")->ringText(), QStringLiteral("40%")) << c.text;
        EXPECT_EQ(snapshot("alpha")->noticeText(clock.now()), cannotRead + QString::fromUtf8(c.text)) << c.text;
    }
}
