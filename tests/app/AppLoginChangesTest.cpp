#include "TestAppEnvironment.h"

#include "app/AppDelegate.h"
#include "core/UserDefaults.h"
#include "notch/NotchViewModel.h"
#include "platform/testing/InMemoryKeychain.h"
#include "platform/testing/TestServices.h"
#include "settings/Updater.h"
#include "support/AgentFixtures.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "usage/UsageArchive.h"
#include "usage/UsageStore.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThreadPool>

// The running app while the people behind it sign in again, switch accounts, and the services
// answer oddly: every round rewrites the logins on disk and in the keyring, or changes what the
// loopback server answers, and checks what each request carried and what each card says.

namespace {

using Reply = LoopbackHttpServer::Reply;

const char* const kLoginEndpointVariables[] = {"TALLYVANE_ENDPOINT_CLAUDE_API", "TALLYVANE_ENDPOINT_CURSOR",
                                          "TALLYVANE_ENDPOINT_CHATGPT",    "TALLYVANE_ENDPOINT_GLM",
                                          "TALLYVANE_ENDPOINT_GROK_CLI",   "TALLYVANE_ENDPOINT_OPENCODE",
                                          "TALLYVANE_ENDPOINT_ANTIGRAVITY_CLOUD"};

const QStringList kLoginProviders{QStringLiteral("claude"), QStringLiteral("cursor"), QStringLiteral("codex"),
                             QStringLiteral("gemini"), QStringLiteral("glm"),    QStringLiteral("grok"),
                             QStringLiteral("opencode")};

// Each provider's usage request: its path and the header that carries the login.
struct LoginRoute {
    QString id;
    QByteArray path;
    QByteArray header;
};
const QList<LoginRoute> kLoginRoutes{
    {QStringLiteral("claude"), "/api/oauth/usage", "authorization"},
    {QStringLiteral("cursor"), "/api/usage-summary", "cookie"},
    {QStringLiteral("codex"), "/backend-api/wham/usage", "authorization"},
    {QStringLiteral("gemini"), "/v1internal:retrieveUserQuotaSummary", "authorization"},
    {QStringLiteral("glm"), "/api/monitor/usage/quota/limit", "authorization"},
    {QStringLiteral("grok"), "/v1/billing", "authorization"},
    {QStringLiteral("opencode"), "/zen/go/v1/usage", "authorization"},
};

class LoginLaunch {
public:
    LoginLaunch()
    {
        m_services.clock->setNow(QDateTime::currentDateTimeUtc());
        m_defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
        m_defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
    }
    ~LoginLaunch()
    {
        if (!m_delegate)
            return;
        waitIdle();
        QThreadPool::globalInstance()->waitForDone();
        m_delegate->applicationWillTerminate();
    }

    const TempHome& home() const { return m_home; }
    LoopbackHttpServer& server() { return m_server; }
    platform::InMemoryKeychain& keychain() { return *m_services.keychain; }
    UsageStore& store() { return *m_delegate->store(); }
    QSettings& defaults() { return *m_defaults; }

    // Every login as round n leaves it: Claude Code's file, Cursor's database, Codex's,
    // ZCode's, the Grok CLI's and OpenCode's files, and Antigravity's keyring item.
    void signIn(int n)
    {
        const QString r = QString::number(n);
        const QDateTime inAnHour = QDateTime::currentDateTimeUtc().addSecs(3600);
        m_home.write(QStringLiteral(".claude/.credentials.json"),
                     QStringLiteral(R"({"claudeAiOauth":{"accessToken":"sk-claude-%1","refreshToken":"rt-%1",)"
                                    R"("expiresAt":%2,"subscriptionType":"max","scopes":["user:inference"]}})")
                         .arg(r)
                         .arg(inAnHour.toMSecsSinceEpoch())
                         .toUtf8());
        const QString cursorDatabase = m_home.write(QStringLiteral(".config/Cursor/User/globalStorage/state.vscdb"), {});
        ASSERT_TRUE(fixtures::writeCursorDatabase(cursorDatabase, fixtures::cursorSignedIn(QStringLiteral("cursor-") + r)));
        m_codexTokens[n] = fixtures::jwt({{QStringLiteral("exp"), double(inAnHour.toSecsSinceEpoch())},
                                          {QStringLiteral("round"), n}});
        m_home.write(QStringLiteral(".codex/auth.json"), fixtures::codexAuth(m_codexTokens[n], QStringLiteral("acct-1")));
        m_home.write(QStringLiteral(".zcode/v2/credentials.json"),
                     QStringLiteral(R"({"oauth:zai:access_token":"glm-%1"})").arg(r).toUtf8());
        m_home.write(QStringLiteral(".grok/auth.json"), fixtures::grokAuth(QStringLiteral("grok-") + r, inAnHour));
        m_home.write(QStringLiteral(".local/share/opencode/auth.json"),
                     QStringLiteral(R"({"opencode-go":{"type":"api","key":"oc-%1"}})").arg(r).toUtf8());
        const QByteArray antigravity = R"({"auth_method":"consumer","token":{"access_token":"ya29.)" + r.toUtf8()
            + R"(","expiry":")" + inAnHour.toString(Qt::ISODate).toUtf8() + R"("}})";
        // Antigravity's keyring library replaces its item in place.
        if (keychain().update(QStringLiteral("gemini"), QStringLiteral("antigravity"), antigravity, false)
            != platform::Keychain::Status::Ok)
            keychain().insert({QStringLiteral("gemini"), QStringLiteral("antigravity"), QStringLiteral("Antigravity"),
                               antigravity, QDateTime::currentDateTimeUtc(), false});
    }

    // What the login of round n puts into each provider's header.
    QByteArray expectedHeader(const QString& id, int n) const
    {
        const QByteArray r = QByteArray::number(n);
        if (id == QLatin1String("claude"))
            return "Bearer sk-claude-" + r;
        if (id == QLatin1String("cursor"))
            return "WorkosCursorSessionToken=user_01ABC::cursor-" + r;
        if (id == QLatin1String("codex"))
            return "Bearer " + m_codexTokens.value(n).toUtf8();
        if (id == QLatin1String("gemini"))
            return "Bearer ya29." + r;
        if (id == QLatin1String("glm"))
            return "glm-" + r;
        if (id == QLatin1String("grok"))
            return "Bearer grok-" + r;
        return "Bearer oc-" + r;
    }

    // Good answers from every endpoint, each provider's headline at percent.
    void answerAll(int percent)
    {
        const QByteArray p = QByteArray::number(percent);
        m_server.enqueue("/api/oauth/usage",
                         Reply::json(200, R"({"five_hour":{"utilization":)" + p + R"(,"resets_at":"2030-01-01T00:00:00Z"}})"));
        m_server.enqueue("/api/usage-summary", Reply::json(200, R"({"billingCycleEnd":"2030-01-01T00:00:00.000Z",)"
                                                                R"("membershipType":"pro","individualUsage":{"plan":{"totalPercentUsed":)"
                                                                + p + "}}}"));
        m_server.enqueue("/backend-api/wham/usage",
                         Reply::json(200, R"({"rate_limit":{"primary_window":{"used_percent":)" + p
                                              + R"(,"limit_window_seconds":18000}}})"));
        m_server.enqueue("/api/monitor/usage/quota/limit",
                         Reply::json(200, R"({"code":200,"success":true,"data":{"level":"pro","limits":)"
                                          R"([{"type":"TOKENS_LIMIT","unit":3,"number":5,"percentage":)"
                                              + p + "}]}}"));
        m_server.enqueue("/v1/billing", Reply::json(200, R"({"config":{"creditUsagePercent":)" + p + "}}"));
        m_server.enqueue("/zen/go/v1/usage", Reply::json(200, R"({"usage":{"rolling":{"percent":)" + p + "}}}"));
        m_server.enqueue("/v1internal:loadCodeAssist", Reply::json(200, "{}"));
        m_server.enqueue("/v1internal:retrieveUserQuotaSummary",
                         Reply::json(200, R"({"buckets":[{"name":"gemini-pro","displayName":"Pro","used":)" + p
                                              + R"(,"limit":100}]})"));
    }

    void launch()
    {
        AppEnvironment env = testAppEnvironment(m_services, m_home.path(), m_defaults.get());
        for (const char* variable : kLoginEndpointVariables)
            qputenv(variable, m_server.baseUrl().toString().toUtf8());
        m_delegate = std::make_unique<AppDelegate>(env);
        m_delegate->applicationDidFinishLaunching();
        for (const char* variable : kLoginEndpointVariables)
            qunsetenv(variable);
    }

    // The card of a provider as the notch shows it.
    std::optional<ProviderSnapshot> card(const QString& id) const
    {
        for (const ProviderSnapshot& snapshot : m_delegate->notchModel()->snapshots()) {
            if (snapshot.id == id)
                return snapshot;
        }
        return std::nullopt;
    }

    // Waits (up to 30 s) until every card of ids satisfies done.
    bool waitFor(const QStringList& ids, const std::function<bool(const ProviderSnapshot&)>& done)
    {
        const auto all = [&] {
            for (const QString& id : ids) {
                const std::optional<ProviderSnapshot> shown = card(id);
                if (!shown || !done(*shown))
                    return false;
            }
            return true;
        };
        QSignalSpy changes(m_delegate->notchModel(), &NotchViewModel::snapshotsChanged);
        for (int i = 0; i < 300 && !all(); ++i)
            changes.wait(100);
        return all();
    }

    void waitIdle()
    {
        QSignalSpy settled(m_delegate->store(), &UsageStore::refreshingChanged);
        for (int i = 0; i < 300 && m_delegate->store()->isRefreshInFlight(); ++i)
            settled.wait(100);
    }

    // A refresh once the one running has ended.
    void refresh()
    {
        waitIdle();
        ASSERT_FALSE(store().isRefreshInFlight());
        store().refresh();
    }

    // Waits (up to 30 s) until every path of routes has had count requests.
    bool waitForRequests(const QList<LoginRoute>& routes, const QHash<QByteArray, int>& counts)
    {
        const auto arrived = [&] {
            for (const LoginRoute& route : routes) {
                if (requestsTo(route.path).size() < counts.value(route.path))
                    return false;
            }
            return true;
        };
        for (int i = 0; i < 300 && !arrived(); ++i)
            QSignalSpy(&m_server, &LoopbackHttpServer::requestReceived).wait(100);
        return arrived();
    }

    QList<LoopbackHttpServer::Request> requestsTo(const QByteArray& path) const
    {
        QList<LoopbackHttpServer::Request> found;
        for (const auto& request : m_server.requests()) {
            if (request.path.split('?').first() == path)
                found.append(request);
        }
        return found;
    }

private:
    TempHome m_home;
    LoopbackHttpServer m_server;
    std::unique_ptr<QSettings> m_defaults = openUserDefaults(m_home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices m_services;
    std::unique_ptr<AppDelegate> m_delegate;
    QHash<int, QString> m_codexTokens;
};

QString shownRing(int percent)
{
    return QString::number(percent) + QLatin1Char('%');
}

} // namespace

// Six readings of every provider; before each one after the first, every tool signs in again
// with a new login (another account): the very next request of each provider carries it.
TEST(AppLoginChangesTest, ALoginChangedOnDiskOrInTheKeyringIsSentByTheNextRequest)
{
    LoginLaunch app;
    app.signIn(1);
    app.answerAll(11);
    app.launch();
    ASSERT_TRUE(app.waitFor(kLoginProviders, [](const ProviderSnapshot& s) { return s.ringText() == shownRing(11); }));

    for (int round = 1; round <= 6; ++round) {
        if (round > 1) {
            app.waitIdle();
            app.signIn(round);
            app.answerAll(10 + round);
            app.refresh();
            ASSERT_TRUE(app.waitFor(kLoginProviders, [&](const ProviderSnapshot& s) { return s.ringText() == shownRing(10 + round); }))
                << round;
        }
        for (const LoginRoute& route : kLoginRoutes) {
            const QList<LoopbackHttpServer::Request> sent = app.requestsTo(route.path);
            ASSERT_EQ(sent.size(), round) << route.id.toStdString() << " round " << round;
            EXPECT_EQ(sent.last().header(route.header), app.expectedHeader(route.id, round))
                << route.id.toStdString() << " round " << round;
        }
    }
}

// Answers that are no reading (members renamed, a body that is not JSON) never wipe what was
// read before and never show "HTTP 0" or a broken sentence; the next good answer shows again.
TEST(AppLoginChangesTest, AnAnswerThatIsNoReadingKeepsTheLastOne)
{
    const QStringList ids{QStringLiteral("claude"), QStringLiteral("cursor"), QStringLiteral("codex"),
                          QStringLiteral("glm"), QStringLiteral("grok"), QStringLiteral("opencode")};
    LoginLaunch app;
    app.signIn(1);
    // The first answers are not JSON: there is no reading yet, and the cards say why.
    for (const LoginRoute& route : kLoginRoutes) {
        if (route.id != QLatin1String("gemini"))
            app.server().enqueue(route.path, Reply{200, "<html>Service update</html>", {{"Content-Type", "text/html"}}, 0});
    }
    app.launch();
    const QString notUsage =
        QStringLiteral("Couldn't read usage — the service answered with something that is not a usage reading.");
    ASSERT_TRUE(app.waitFor(ids, [&](const ProviderSnapshot& s) { return s.statusMessage() == notUsage; }));

    // Round 1 reads well; rounds 2 and 3 answer with renamed members, then with text; round 4
    // reads well again; round 5 renames again.
    int shown = 0;
    for (int round = 1; round <= 5; ++round) {
        app.waitIdle();
        if (round == 1 || round == 4) {
            shown = 20 + round;
            app.answerAll(shown);
        } else if (round == 2 || round == 5) {
            app.server().enqueue("/api/oauth/usage", Reply::json(200, R"({"fiveHour":{"utilization":99}})"));
            app.server().enqueue("/api/usage-summary",
                                 Reply::json(200, R"({"membership_type":"pro","individual_usage":{"plan":{"total_percent_used":99}}})"));
            app.server().enqueue("/backend-api/wham/usage",
                                 Reply::json(200, R"({"rateLimit":{"primaryWindow":{"usedPercent":99}}})"));
            app.server().enqueue("/api/monitor/usage/quota/limit",
                                 Reply::json(200, R"({"code":200,"success":true,"result":{"quota":[]}})"));
            app.server().enqueue("/v1/billing", Reply::json(200, R"({"configuration":{"creditUsagePercent":99}})"));
            app.server().enqueue("/zen/go/v1/usage", Reply::json(200, R"({"limits":{"rolling":{"percent":99}}})"));
            app.server().enqueue("/v1internal:loadCodeAssist", Reply::json(200, "{}"));
            app.server().enqueue("/v1internal:retrieveUserQuotaSummary", Reply::json(200, "{}"));
        } else {
            for (const LoginRoute& route : kLoginRoutes)
                app.server().enqueue(route.path, Reply{200, "Bad gateway", {}, 0});
            app.server().enqueue("/v1internal:loadCodeAssist", Reply::json(200, "{}"));
        }
        QList<LoginRoute> read;
        QHash<QByteArray, int> counts;
        for (const LoginRoute& route : kLoginRoutes) {
            if (ids.contains(route.id)) {
                read.append(route);
                counts.insert(route.path, app.requestsTo(route.path).size() + 1);
            }
        }
        app.refresh();
        // Every provider has been read this round.
        ASSERT_TRUE(app.waitForRequests(read, counts)) << round;
        app.waitIdle();
        ASSERT_TRUE(app.waitFor(ids, [&](const ProviderSnapshot& s) { return s.ringText() == shownRing(shown); }))
            << round;
        for (const QString& id : ids) {
            const ProviderSnapshot card = *app.card(id);
            EXPECT_EQ(card.ringText(), shownRing(shown)) << id.toStdString() << " round " << round;
            EXPECT_FALSE(card.statusMessage()) << id.toStdString() << " round " << round;
            const auto lastGood = UsageArchive(app.defaults()).load();
            ASSERT_TRUE(lastGood.contains(id)) << id.toStdString() << " round " << round;
            EXPECT_EQ(lastGood[id].snapshot.ringText(), shownRing(shown)) << id.toStdString() << " round " << round;
        }
    }
}

// A fresh Cursor account whose answer names no plan and meters nothing yet: one plain sentence.
TEST(AppLoginChangesTest, ACursorPlanWithoutANameReadsAsOneSentence)
{
    LoginLaunch app;
    app.signIn(1);
    app.server().enqueue("/api/usage-summary", Reply::json(200, R"({"individualUsage":{"plan":{}}})"));
    app.launch();
    const QString expected = QStringLiteral("This plan has nothing for Cursor to meter yet");
    EXPECT_TRUE(app.waitFor({QStringLiteral("cursor")}, [&](const ProviderSnapshot& s) { return s.statusMessage() == expected; }))
        << app.card(QStringLiteral("cursor"))->statusMessage().value_or(QString()).toStdString();
}

// Claude's server refuses the saved login (it has no refresh token to renew it with): the card
// keeps the last reading and says what happened and what to do; the refused token is not sent
// again; the login Claude Code writes next is read at once.
TEST(AppLoginChangesTest, ARefusedClaudeLoginKeepsTheLastReadingAndSaysWhatToDo)
{
    const QString claude = QStringLiteral("claude");
    const auto writeClaude = [](LoginLaunch& app, const char* token) {
        app.home().write(QStringLiteral(".claude/.credentials.json"),
                         QStringLiteral(R"({"claudeAiOauth":{"accessToken":"%1","expiresAt":%2,"subscriptionType":"max"}})")
                             .arg(QLatin1String(token))
                             .arg(QDateTime::currentDateTimeUtc().addSecs(3600).toMSecsSinceEpoch())
                             .toUtf8());
    };
    const QString refused =
        QStringLiteral("Claude refused the login Claude Code saved. Sign in again: run `claude` and type /login.");
    LoginLaunch app;
    writeClaude(app, "sk-a");
    const auto usage = [](int percent) {
        return Reply::json(200, R"({"five_hour":{"utilization":)" + QByteArray::number(percent)
                                    + R"(,"resets_at":"2030-01-01T00:00:00Z"}})");
    };
    app.server().enqueue("/api/oauth/usage", usage(31));
    app.launch();
    ASSERT_TRUE(app.waitFor({claude}, [](const ProviderSnapshot& s) { return s.ringText() == shownRing(31); }));

    for (int round = 2; round <= 4; ++round) {
        app.waitIdle();
        if (round == 2)
            app.server().enqueue("/api/oauth/usage", Reply::json(401, R"({"type":"error"})"));
        const int before = app.requestsTo("/api/oauth/usage").size();
        app.refresh();
        app.waitIdle();
        ASSERT_TRUE(app.waitFor({claude}, [&](const ProviderSnapshot& s) { return s.notice.has_value(); })) << round;
        const ProviderSnapshot card = *app.card(claude);
        EXPECT_EQ(card.ringText(), shownRing(31)) << round;
        EXPECT_TRUE(card.notice->startsWith(refused)) << card.notice->toStdString();
        // Sent once, refused once; never again.
        EXPECT_EQ(app.requestsTo("/api/oauth/usage").size(), round == 2 ? before + 1 : before) << round;
        EXPECT_EQ(app.requestsTo("/api/oauth/usage").last().header("authorization"), "Bearer sk-a") << round;
    }

    // Claude Code signs in again.
    app.waitIdle();
    writeClaude(app, "sk-b");
    app.server().enqueue("/api/oauth/usage", usage(34));
    app.refresh();
    ASSERT_TRUE(app.waitFor({claude}, [](const ProviderSnapshot& s) { return s.ringText() == shownRing(34) && !s.notice; }));
    EXPECT_EQ(app.requestsTo("/api/oauth/usage").last().header("authorization"), "Bearer sk-b");
}
