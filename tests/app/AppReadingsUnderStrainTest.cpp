// The running app's readings while a server misbehaves: one that drips its answer a byte at a
// time beside healthy ones, and rate limits answered with every kind of Retry-After. Every
// provider is read through the roster built at launch, against loopback servers whose answers
// change from round to round; each round's requests and card texts are checked.

#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"
#include "app/SettingsWiring.h"

#include "core/UserDefaults.h"
#include "tray/MenuBarPanelParts.h"
#include "usage/ReadingLines.h"
#include "notch/NotchViewModel.h"
#include "settings/IntegrationsSection.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindowController.h"
#include "platform/testing/InMemoryKeychain.h"
#include "platform/testing/TestServices.h"
#include "support/AgentFixtures.h"
#include "support/DripServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"
#include "usage/UsageStore.h"
#include "usage/UsageTexts.h"
#include "usage/UsagePrinters.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <QTimeZone>

using namespace std::chrono_literals;
using Reply = LoopbackHttpServer::Reply;

namespace {

struct Provider {
    const char* id;
    const char* variable;  // the endpoint variable that points it at a loopback server
    const char* path;      // the request each reading starts with
};

const Provider kProviders[] = {
    {"claude", "TALLYVANE_ENDPOINT_CLAUDE_API", "/api/oauth/usage"},
    {"cursor", "TALLYVANE_ENDPOINT_CURSOR", "/api/usage-summary"},
    {"codex", "TALLYVANE_ENDPOINT_CHATGPT", "/backend-api/wham/usage"},
    {"gemini", "TALLYVANE_ENDPOINT_ANTIGRAVITY_CLOUD", "/v1internal:loadCodeAssist"},
    {"glm", "TALLYVANE_ENDPOINT_GLM", "/api/monitor/usage/quota/limit"},
    {"grok", "TALLYVANE_ENDPOINT_GROK_CLI", "/v1/billing"},
    {"opencode", "TALLYVANE_ENDPOINT_OPENCODE", "/zen/go/v1/usage"},
};

// A good answer for the provider whose headline window stands at percent.
void enqueueReading(LoopbackHttpServer& server, const QByteArray& id, int percent)
{
    const QByteArray p = QByteArray::number(percent);
    if (id == "claude")
        server.enqueue("/api/oauth/usage", Reply::json(200, R"({"five_hour":{"utilization":)" + p
                                                                + R"(,"resets_at":"2030-01-01T00:00:00Z"}})"));
    else if (id == "cursor")
        server.enqueue("/api/usage-summary", Reply::json(200, R"({"individualUsage":{"plan":{"totalPercentUsed":)" + p + "}}}"));
    else if (id == "codex")
        server.enqueue("/backend-api/wham/usage",
                       Reply::json(200, R"({"rate_limit":{"primary_window":{"used_percent":)" + p
                                            + R"(,"limit_window_seconds":18000}}})"));
    else if (id == "gemini") {
        server.enqueue("/v1internal:loadCodeAssist", Reply::json(200, "{}"));
        server.enqueue("/v1internal:retrieveUserQuotaSummary",
                       Reply::json(200, R"({"buckets":[{"name":"gemini-pro","used":)" + p + R"(,"limit":100}]})"));
    } else if (id == "glm")
        server.enqueue("/api/monitor/usage/quota/limit",
                       Reply::json(200, R"({"code":200,"success":true,"data":{"level":"pro","limits":)"
                                        R"([{"type":"TOKENS_LIMIT","unit":3,"number":5,"percentage":)" + p + "}]}}"));
    else if (id == "grok")
        server.enqueue("/v1/billing", Reply::json(200, R"({"config":{"creditUsagePercent":)" + p + "}}"));
    else if (id == "opencode")
        server.enqueue("/zen/go/v1/usage", Reply::json(200, R"({"usage":{"rolling":{"percent":)" + p + "}}}"));
}

// Every agent tool signed in for the next ten hours, as its own files and the keyring say.
struct SignedInHome {
    TempHome home;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;

    SignedInHome()
    {
        // Whole seconds, as a Retry-After date has them.
        services.clock->setNow(QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), QTimeZone::utc()));
        const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(10 * 3600);
        home.write(QStringLiteral(".claude/.credentials.json"),
                   QStringLiteral(R"({"claudeAiOauth":{"accessToken":"sk-strain","refreshToken":"rt-strain",)"
                                  R"("expiresAt":%1,"subscriptionType":"max","scopes":["user:inference"]}})")
                       .arg(later.toMSecsSinceEpoch())
                       .toUtf8());
        const QString cursorDatabase = home.write(QStringLiteral(".config/Cursor/User/globalStorage/state.vscdb"), {});
        EXPECT_TRUE(fixtures::writeCursorDatabase(cursorDatabase, fixtures::cursorSignedIn()));
        home.write(QStringLiteral(".codex/auth.json"),
                   fixtures::codexAuth(fixtures::jwt({{QStringLiteral("exp"), double(later.toSecsSinceEpoch())}}),
                                       QStringLiteral("acct-1")));
        home.write(QStringLiteral(".zcode/v2/credentials.json"), R"({"oauth:zai:access_token":"glm-key"})");
        home.write(QStringLiteral(".grok/auth.json"), fixtures::grokAuth(QStringLiteral("grok-key"), later));
        home.write(QStringLiteral(".local/share/opencode/auth.json"), R"({"opencode-go":{"type":"api","key":"oc-key"}})");
        const QByteArray login = R"({"auth_method":"consumer","token":{"access_token":"ya29.strain","expiry":")"
            + later.toString(Qt::ISODate).toUtf8() + R"("}})";
        services.keychain->insert(
            {QStringLiteral("gemini"), QStringLiteral("antigravity"), QStringLiteral("Antigravity"), login, {}, false});
    }
};

struct Launch : SignedInHome {
    std::unique_ptr<AppDelegate> delegate;

    // Starts the app with each provider pointed at the server given for it.
    void start(const std::function<QUrl(const QByteArray& id)>& serverFor)
    {
        for (const Provider& p : kProviders)
            qputenv(p.variable, serverFor(p.id).toString().toUtf8());
        delegate = std::make_unique<AppDelegate>(testAppEnvironment(services, home.path(), defaults.get()));
        delegate->applicationDidFinishLaunching();
        for (const Provider& p : kProviders)
            qunsetenv(p.variable);
    }

    ~Launch()
    {
        if (!delegate)
            return;
        delegate->applicationWillTerminate();
        QThreadPool::globalInstance()->waitForDone();
    }

    UsageStore& store() const { return *delegate->store(); }
    QDateTime now() const { return services.clock->now(); }

    // The provider's card as the notch shows it.
    std::optional<ProviderSnapshot> card(const QByteArray& id) const
    {
        for (const ProviderSnapshot& snapshot : delegate->notchModel()->snapshots())
            if (snapshot.id == QLatin1String(id))
                return snapshot;
        return std::nullopt;
    }

    // Every reading has ended (a provider read on its own lingers in refreshing a moment).
    bool settle()
    {
        return waitFor(
            [&] {
                services.timers->fire(UsageStore::kRefreshingLinger);
                return store().refreshing().isEmpty();
            },
            20'000);
    }

    // One refresh at the idle cadence: five minutes on, the next tick.
    void idleTick()
    {
        services.clock->advance(300'000);
        services.timers->fire(60s);
    }
};

int requestsTo(const LoopbackHttpServer& server, const QByteArray& path)
{
    int count = 0;
    for (const auto& request : server.requests())
        count += request.path.startsWith(path) ? 1 : 0;
    return count;
}

const Provider& provider(const char* id)
{
    for (const Provider& p : kProviders)
        if (qstrcmp(p.id, id) == 0)
            return p;
    return kProviders[0];
}

} // namespace

// Claude's usage server sends its answer one byte every two seconds; the others answer at
// once. The others are asked on every refresh while Claude's reading hangs, and their cards
// and tray lines show each round's reading; Claude's reading ends at the deadline with a card
// that says the server did not answer in time, and it is asked again at the next refresh.
TEST(AppReadingsUnderStrainTest, ADrippingServerHoldsBackNoOtherProvider)
{
    Launch app;
    DripServer drip(2000);
    LoopbackHttpServer server;
    ASSERT_TRUE(drip.isListening());
    for (const Provider& p : kProviders)
        enqueueReading(server, p.id, 10);
    QElapsedTimer started;
    started.start();
    app.start([&](const QByteArray& id) { return id == "claude" ? drip.baseUrl() : server.baseUrl(); });

    const QList<QByteArray> healthy{"cursor", "codex", "gemini", "glm", "grok", "opencode"};
    for (int round = 0; round < 7; ++round) {
        const int percent = 10 + 7 * round;
        if (round > 0) {
            for (const QByteArray& id : healthy)
                enqueueReading(server, id, percent);
            app.idleTick();
        }
        const QString ring = QString::number(percent) + QLatin1Char('%');
        const bool shown = waitFor(
            [&] {
                for (const QByteArray& id : healthy) {
                    const auto card = app.card(id);
                    if (!card || card->ringText() != ring)
                        return false;
                }
                return true;
            },
            20'000);
        ASSERT_TRUE(shown) << "round " << round;
        for (const QByteArray& id : healthy) {
            EXPECT_EQ(requestsTo(server, provider(id.constData()).path), round + 1) << id.constData() << round;
            const auto card = app.card(id);
            EXPECT_EQ(card->status, ProviderStatus::ok()) << id.constData() << round;
            EXPECT_FALSE(card->noticeText(app.now())) << id.constData() << round;
            EXPECT_FALSE(card->ageText(app.now())) << id.constData() << round;
            EXPECT_EQ(MenuBarPanelParts::subtitle(*card, app.now()), QString::number(percent) + QStringLiteral("% used"))
                << id.constData() << round;
        }
        // Claude's one reading is still being fed, and asked for no second time meanwhile.
        if (started.elapsed() < 15'000) {
            EXPECT_EQ(drip.paths().size(), 1) << round;
            EXPECT_TRUE(app.store().refreshing().contains(QStringLiteral("claude"))) << round;
        }
    }

    const QString timedOut = QStringLiteral(
        "Couldn't read usage — the usage server didn't answer in time. It's asked again at the next refresh.");
    ASSERT_TRUE(waitFor([&] { return app.card("claude")->statusMessage() == timedOut; }, 30'000))
        << app.card("claude")->statusMessage().value_or(QString()).toStdString();
    EXPECT_LT(started.elapsed(), 28'000);  // the deadline, not the drip, ended it
    EXPECT_FALSE(app.store().refreshing().contains(QStringLiteral("claude")));
    EXPECT_EQ(failureLine(*app.card("claude"), app.now()), timedOut);  // the tray tile's failure line
    EXPECT_TRUE(waitFor([&] { return drip.dripping() == 0; }, 10'000));

    // The next refresh asks Claude again, and the others as ever.
    for (const QByteArray& id : healthy)
        enqueueReading(server, id, 90);
    app.idleTick();
    EXPECT_TRUE(waitFor([&] { return drip.paths().size() == 2; }, 10'000));
    EXPECT_TRUE(waitFor([&] { return app.card("opencode")->ringText() == QStringLiteral("90%"); }, 10'000));
}

// Every provider answers 429 five times in a row, with Retry-After as seconds, as an HTTP date,
// absent, 86400 and 1e300, then a reading. Each pause lasts min(900, max(60 × 2^n, Retry-After))
// seconds, the card names its end, nothing is sent before it, and at that time the next request
// goes out, without waiting for a tick.
TEST(AppReadingsUnderStrainTest, EveryProvidersRateLimitPausesByOneRuleAndResumesWhenItSays)
{
    Launch app;
    LoopbackHttpServer server;
    for (const Provider& p : kProviders)
        enqueueReading(server, p.id, 20);
    app.start([&](const QByteArray&) { return server.baseUrl(); });
    ASSERT_TRUE(waitFor([&] {
        for (const Provider& p : kProviders)
            if (!app.card(p.id) || app.card(p.id)->ringText() != QStringLiteral("20%"))
                return false;
        return true;
    }, 20'000));

    // A QByteArray, not the builder a "+" makes (it would refer to a temporary gone by then).
    const auto httpDateIn = [&](int seconds) -> QByteArray {
        return QLocale::c()
                   .toString(app.now().toUTC().addSecs(seconds), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
                   .toLatin1()
            + " GMT";
    };
    struct Round {
        QByteArray retryAfter;  // empty: none
        int pause;
    };
    // A refresh asks the first time; each later 429 is asked for when the last pause ends.
    // "date": an HTTP date 300 s ahead of the round.
    const Round rounds[] = {{"120", 120}, {"date", 300}, {"", 240}, {"86400", 900}, {"1e300", 900}};
    int sent = 1;
    for (int round = 0; round < 5; ++round) {
        const Round& r = rounds[round];
        for (const Provider& p : kProviders) {
            QList<QPair<QByteArray, QByteArray>> headers;
            if (!r.retryAfter.isEmpty())
                headers.append({"Retry-After", r.retryAfter == "date" ? httpDateIn(300) : r.retryAfter});
            server.enqueue(p.path, Reply::json(429, "{}", headers));
        }
        if (round == 0)
            app.idleTick();
        else
            app.services.timers->fire(1s);  // the resume the last round's refresh left
        ++sent;
        const QDateTime resumesAt = app.now().addSecs(r.pause);
        const QString notice = pauseNotice(resumesAt, app.now());
        ASSERT_TRUE(waitFor([&] {
            for (const Provider& p : kProviders)
                if (app.store().resumesAt(QLatin1String(p.id)) != resumesAt)
                    return false;
            return true;
        }, 20'000)) << "round " << round;
        for (const Provider& p : kProviders) {
            EXPECT_EQ(requestsTo(server, p.path), sent) << p.id << " round " << round;
            const auto card = app.card(p.id);
            ASSERT_TRUE(card) << p.id;
            EXPECT_EQ(card->ringText(), QStringLiteral("20%")) << p.id << round;  // the last reading stays
            EXPECT_EQ(card->noticeText(app.now()), notice) << p.id << round;
            // The last reading, with its age once it is old; the tile's failure line names the pause.
            EXPECT_TRUE(MenuBarPanelParts::subtitle(*card, app.now()).startsWith(QStringLiteral("20% used"))) << p.id << round;
            EXPECT_EQ(failureLine(*card, app.now()), notice) << p.id << round;  // the tray tile's failure line
            EXPECT_TRUE(MenuBarPanelParts::tileToolTip(*card, app.now()).startsWith(notice)) << p.id << round;
        }
        // A refresh a second before the pause ends (the notch's refresh) sends nothing, and
        // the card names the same time.
        app.services.clock->advance(qint64(r.pause) * 1000 - 1000);
        EXPECT_TRUE(app.settle());
        app.store().refresh();
        EXPECT_TRUE(app.settle());
        for (const Provider& p : kProviders) {
            EXPECT_EQ(requestsTo(server, p.path), sent) << p.id << " round " << round;
            // The same time, told as it reads now (without its day once that day has come).
            EXPECT_EQ(app.card(p.id)->noticeText(app.now()), pauseNotice(resumesAt, app.now())) << p.id << round;
            EXPECT_EQ(app.store().resumesAt(QLatin1String(p.id)), resumesAt) << p.id << round;
        }
        app.services.clock->advance(1000);
    }

    // The last pause ends: the request goes out at the time shown, and its reading shows.
    for (const Provider& p : kProviders)
        enqueueReading(server, p.id, 30);
    app.services.timers->fire(1s);
    ASSERT_TRUE(waitFor([&] {
        for (const Provider& p : kProviders)
            if (app.card(p.id)->ringText() != QStringLiteral("30%"))
                return false;
        return true;
    }, 20'000));
    for (const Provider& p : kProviders) {
        EXPECT_EQ(requestsTo(server, p.path), sent + 1) << p.id;
        EXPECT_FALSE(app.card(p.id)->noticeText(app.now())) << p.id;
        EXPECT_FALSE(app.store().resumesAt(QLatin1String(p.id))) << p.id;
    }
}

// One provider a round answers 429 (Retry-After 60, 120 or an HTTP date; Antigravity on its
// quota call), the others a reading. Its resume timer fires early, as a coarse timer may (by
// a twentieth of the pause, or by less than the moment a provider stays marked refreshing):
// nothing is sent then, and the card keeps naming the same time; at that time the request
// goes out and its reading shows. The full refresh keeps its five-minute cadence through it
// all: every other provider is asked at every tick, none at the resume.
TEST(AppReadingsUnderStrainTest, APauseEndsWithARequestAtTheTimeTheCardNamesAndTheOthersKeepTheirCadence)
{
    Launch app;
    LoopbackHttpServer server;
    for (const Provider& p : kProviders)
        enqueueReading(server, p.id, 20);
    app.start([&](const QByteArray&) { return server.baseUrl(); });
    const auto allShow = [&](const QList<QByteArray>& ids, int percent) {
        const QString ring = QString::number(percent) + QLatin1Char('%');
        return waitFor([&] {
            for (const QByteArray& id : ids)
                if (!app.card(id) || app.card(id)->ringText() != ring)
                    return false;
            return true;
        }, 20'000);
    };
    QList<QByteArray> everyone;
    for (const Provider& p : kProviders)
        everyone.append(p.id);
    ASSERT_TRUE(allShow(everyone, 20));
    ASSERT_TRUE(app.settle());

    const auto httpDate = [](const QDateTime& at) -> QByteArray {
        return QLocale::c().toString(at.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " GMT";
    };
    struct Round {
        const char* id;
        QByteArray retryAfter;  // "date": an HTTP date 200 s ahead
        int pause;              // seconds
        int early;              // how early its timer fires, ms
    };
    const Round rounds[] = {
        {"cursor", "60", 60, 3'000},  {"codex", "120", 120, 300}, {"grok", "date", 200, 10'000},
        {"claude", "60", 60, 300},    {"gemini", "120", 120, 6'000}, {"opencode", "date", 200, 300},
        {"glm", "60", 60, 3'000},
    };
    QDateTime tickAt = app.now();
    QHash<QByteArray, int> sent;
    for (const Provider& p : kProviders)
        sent[p.id] = 1;
    for (int round = 0; round < int(std::size(rounds)); ++round) {
        const Round& r = rounds[round];
        const QByteArray paused = r.id;
        const int percent = 30 + round;
        QList<QByteArray> others = everyone;
        others.removeAll(paused);
        for (const QByteArray& id : others)
            enqueueReading(server, id, percent);
        const QDateTime nextTick = tickAt.addSecs(300);
        QList<QPair<QByteArray, QByteArray>> headers{
            {"Retry-After", r.retryAfter == "date" ? httpDate(nextTick.addSecs(200)) : r.retryAfter}};
        if (paused == "gemini") {
            server.enqueue("/v1internal:loadCodeAssist", Reply::json(200, "{}"));
            server.enqueue("/v1internal:retrieveUserQuotaSummary", Reply::json(429, "{}", headers));
        } else {
            server.enqueue(provider(r.id).path, Reply::json(429, "{}", headers));
        }

        // The next tick, five minutes after the last: a full refresh.
        app.services.clock->advance(app.now().msecsTo(nextTick));
        tickAt = app.now();
        app.services.timers->fire(60s);
        ASSERT_TRUE(allShow(others, percent)) << r.id;
        ASSERT_TRUE(waitFor([&] { return app.store().resumesAt(QLatin1String(paused)).has_value(); }, 20'000)) << r.id;
        ASSERT_TRUE(app.settle());
        for (const QByteArray& id : everyone)
            EXPECT_EQ(requestsTo(server, provider(id.constData()).path), ++sent[id]) << id.constData() << " " << r.id;
        const QDateTime named = *app.card(paused)->resumesAt;
        EXPECT_EQ(named, tickAt.addSecs(r.pause)) << r.id;
        EXPECT_EQ(app.store().resumesAt(QLatin1String(paused)), named) << r.id;
        const int before = round == 0 ? 20 : percent - 1;  // the last reading stays
        EXPECT_EQ(app.card(paused)->ringText(), QString::number(before) + QLatin1Char('%')) << r.id;
        EXPECT_EQ(app.card(paused)->noticeText(app.now()), pauseNotice(named, app.now())) << r.id;

        // The resume timer fires early: nothing is sent, the card names the same time.
        app.services.clock->advance(qint64(r.pause) * 1000 - r.early);
        EXPECT_GE(app.services.timers->fire(std::chrono::milliseconds(r.pause * 1000)), 1) << r.id;
        EXPECT_TRUE(app.settle());
        EXPECT_EQ(requestsTo(server, provider(r.id).path), sent[paused]) << r.id;
        EXPECT_EQ(app.store().resumesAt(QLatin1String(paused)), named) << r.id;
        EXPECT_EQ(app.card(paused)->noticeText(app.now()), pauseNotice(named, app.now())) << r.id;

        // Its rest runs out: the request goes out then, and only this provider is asked.
        enqueueReading(server, paused, percent);
        const qint64 rest = app.now().msecsTo(named);
        EXPECT_EQ(rest, r.early) << r.id;
        app.services.clock->advance(rest);
        EXPECT_GE(app.services.timers->fire(std::chrono::milliseconds(rest)), 1) << r.id;
        ASSERT_TRUE(allShow({paused}, percent)) << r.id;
        EXPECT_LE(named.msecsTo(app.now()), 5'000) << r.id;
        EXPECT_GE(named.msecsTo(app.now()), 0) << r.id;
        EXPECT_FALSE(app.card(paused)->noticeText(app.now())) << r.id;
        ASSERT_TRUE(app.settle());
        for (const QByteArray& id : everyone)
            EXPECT_EQ(requestsTo(server, provider(id.constData()).path), id == paused ? ++sent[id] : sent[id])
                << id.constData() << " " << r.id;
    }
}

// Answers that carry no reading keep the last one, round after round, and say why: Claude's
// {"limits":[]}, a 500 from Grok and OpenCode. Each is asked again at the next refresh, and
// the reading that comes then shows.
TEST(AppReadingsUnderStrainTest, AnswersWithoutAReadingKeepTheLastOneAndSayWhy)
{
    Launch app;
    LoopbackHttpServer server;
    for (const Provider& p : kProviders)
        enqueueReading(server, p.id, 20);
    app.start([&](const QByteArray&) { return server.baseUrl(); });
    ASSERT_TRUE(waitFor([&] { return app.card("claude") && app.card("claude")->ringText() == QStringLiteral("20%"); },
                        20'000));
    ASSERT_TRUE(app.settle());

    const QString noLimits = QStringLiteral(
        "Couldn't read usage — the service reported no limits. It's asked again at the next refresh.");
    const QString serverError = QStringLiteral(
        "Couldn't read usage — the service had an error (HTTP 500). It's asked again at the next refresh.");
    const QString unavailable = QStringLiteral(
        "Couldn't read usage — the service had an error (HTTP 503). It's asked again at the next refresh.");
    struct Answer {
        const char* id;
        int status;        // 0: a reading
        QByteArray body;   // for a 200 that is no reading
    };
    // Per round, what Claude, Grok and OpenCode answer; the others read as ever.
    const QList<QList<Answer>> rounds{
        {{"claude", 200, R"({"limits":[]})"}, {"grok", 500, "{}"}, {"opencode", 500, "<html>oops</html>"}},
        {{"claude", 0, {}}, {"grok", 0, {}}, {"opencode", 503, "{}"}},
        {{"claude", 200, R"({"limits":[]})"}, {"grok", 500, "{}"}, {"opencode", 0, {}}},
        {{"claude", 0, {}}, {"grok", 0, {}}, {"opencode", 0, {}}},
    };
    QHash<QByteArray, int> shown{{"claude", 20}, {"grok", 20}, {"opencode", 20}};
    for (int round = 0; round < int(rounds.size()); ++round) {
        const int percent = 40 + round;
        for (const Provider& p : kProviders)
            if (!shown.contains(p.id))
                enqueueReading(server, p.id, percent);
        for (const Answer& a : rounds[round]) {
            if (a.status == 0)
                enqueueReading(server, a.id, percent);
            else
                server.enqueue(provider(a.id).path, Reply::json(a.status, a.body));
        }
        app.idleTick();
        const QString ring = QString::number(percent) + QLatin1Char('%');
        ASSERT_TRUE(waitFor([&] { return app.card("cursor")->ringText() == ring; }, 20'000)) << round;
        ASSERT_TRUE(app.settle());
        for (const Answer& a : rounds[round]) {
            EXPECT_EQ(requestsTo(server, provider(a.id).path), round + 2) << a.id << " " << round;
            if (a.status == 0)
                shown[a.id] = percent;
            const auto card = app.card(a.id);
            ASSERT_TRUE(card) << a.id;
            EXPECT_EQ(card->ringText(), QString::number(shown[a.id]) + QLatin1Char('%')) << a.id << " " << round;
            EXPECT_FALSE(card->statusMessage()) << a.id << " " << round;  // no "Waiting for the first reading…"
            std::optional<QString> said;
            if (a.status == 200)
                said = noLimits;
            else if (a.status == 500)
                said = serverError;
            else if (a.status == 503)
                said = unavailable;
            EXPECT_EQ(card->noticeText(app.now()), said) << a.id << " " << round;
        }
    }
}

// Codex signed in with an auth.json that holds no id token (the name of the account lives
// there) is read all the same; the Integrations page says where its sign-in is, not "Sign in
// with Codex…", through three readings.
TEST(AppReadingsUnderStrainTest, TheIntegrationsPageShowsACodexThatReadsAsSignedIn)
{
    Launch app;
    LoopbackHttpServer server;
    for (const Provider& p : kProviders)
        enqueueReading(server, p.id, 20);
    app.start([&](const QByteArray&) { return server.baseUrl(); });
    SettingsWindowController& settings = app.delegate->settingsWiring()->settings();
    for (int round = 0; round < 3; ++round) {
        const int percent = 20 + round;
        if (round > 0) {
            for (const Provider& p : kProviders)
                enqueueReading(server, p.id, percent);
            app.idleTick();
        }
        const QString ring = QString::number(percent) + QLatin1Char('%');
        ASSERT_TRUE(waitFor([&] { return app.card("codex") && app.card("codex")->ringText() == ring; }, 20'000))
            << round;
        ASSERT_TRUE(app.settle());
        ASSERT_TRUE(app.delegate->handleReopen());
        ASSERT_NE(settings.view(), nullptr);
        ASSERT_NE(settings.view()->page(SettingsTab::Integrations), nullptr);
        ASSERT_NE(settings.view()->integrations(), nullptr);
        AccountRow* codex = nullptr;
        for (AccountRow* row : settings.view()->integrations()->rows())
            if (row->provider().id == QStringLiteral("codex"))
                codex = row;
        ASSERT_NE(codex, nullptr) << round;
        EXPECT_EQ(codex->detailText()->text(), QStringLiteral("via Codex")) << round;
        EXPECT_TRUE(codex->signInButton()->isHidden()) << round;
        settings.window()->close();
    }
}
