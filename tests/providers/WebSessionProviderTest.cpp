#include "providers/web/WebSessionProvider.h"

#include "platform/Logging.h"
#include "platform/Timers.h"
#include "platform/testing/ManualTimerSource.h"
#include "core/UserDefaults.h"
#include "support/AwaitTask.h"
#include "support/TempHome.h"
#include "providers/ProviderPrinters.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// A page that records what it was asked and answers scripts as the test says.
class FakePage final : public web::WebPage {
public:
    void load(const QUrl& url, std::chrono::seconds) override
    {
        loads.append(url);
        current = landsOn.isEmpty() ? url : landsOn;
        loading = true;
        if (finishesAfterChecks == 0)
            loading = false;
    }
    QUrl url() const override { return current; }
    bool isLoading() const override
    {
        // Each look at the page during the load checks counts as one check.
        if (loading && finishesAfterChecks >= 0 && ++checks >= finishesAfterChecks)
            loading = false;
        return loading;
    }
    QCoro::Task<QVariant> runAsyncFunction(const QString& body) override
    {
        scripts.append(body);
        if (!answer)
            throw std::runtime_error("script failed");
        co_return answer(body);
    }

    QList<QUrl> loads;
    QStringList scripts;
    QUrl current;
    QUrl landsOn;                      // empty: stays on the loaded address
    int finishesAfterChecks = 0;       // 0: loaded at once; -1: never
    mutable bool loading = false;
    mutable int checks = 0;
    std::function<QVariant(const QString&)> answer;
};

class FakeWindow final : public web::WebWindow {
public:
    explicit FakeWindow(int& fronts) : m_fronts(fronts) {}
    void bringToFront() override { ++m_fronts; }

private:
    int& m_fronts;
};

class FakePages final : public web::WebPages {
public:
    std::shared_ptr<web::WebPage> makePage(const QString& startScript, QSize size) override
    {
        ++pagesMade;
        EXPECT_EQ(startScript, WebSessionProvider::kRecordingScript);
        EXPECT_EQ(size, QSize(1100, 800));
        page = std::make_shared<FakePage>();
        page->landsOn = landsOn;
        page->finishesAfterChecks = finishesAfterChecks;
        page->answer = answer;
        return page;
    }
    std::unique_ptr<web::WebWindow> makeWindow(std::shared_ptr<web::WebPage>, const QString& title, QSize) override
    {
        windowTitles.append(title);
        return std::make_unique<FakeWindow>(fronts);
    }
    QCoro::Task<QList<web::WebDataRecord>> dataRecords() override { co_return records; }
    QCoro::Task<void> removeData(QList<web::WebDataRecord> removing) override
    {
        removed = removing;
        co_return;
    }

    std::shared_ptr<FakePage> page;
    int pagesMade = 0;
    QStringList windowTitles;
    int fronts = 0;
    QList<web::WebDataRecord> records;
    QList<web::WebDataRecord> removed;
    QUrl landsOn;
    int finishesAfterChecks = 0;
    std::function<QVariant(const QString&)> answer;
};

QVariant answer(const char* json)
{
    return QString::fromUtf8(json);
}

struct WebSessionTest : ::testing::Test {
    TempHome home;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::ManualTimerSource timers;
    FakePages pages;
    QStringList parsedBodies;

    WebSessionSite site()
    {
        WebSessionSite s;
        s.id = QStringLiteral("example");
        s.displayName = QStringLiteral("Example");
        s.origin = QUrl(QStringLiteral("https://app.example.com/usage"));
        s.script = QStringLiteral("return JSON.stringify({status: 200, body: 'x'});");
        s.parse = [this](const QString& body) {
            parsedBodies.append(body);
            if (body == QLatin1String("broken"))
                throw UsageProviderError::badResponse(422);
            return QList<LimitWindow>{LimitWindow{QStringLiteral("day"), QStringLiteral("Day"), 0.25, {}, {}, {}}};
        };
        return s;
    }
    std::unique_ptr<WebSessionProvider> provider()
    {
        return std::make_unique<WebSessionProvider>(site(), WebSessionProvider::Services{pages, *defaults, timers});
    }
    // Runs a fetch to its end, firing the load checks it waits for.
    ProviderSnapshot fetchFiring(WebSessionProvider& provider, int checks = WebSessionProvider::kLoadChecks)
    {
        QCoro::Task<ProviderSnapshot> task = provider.fetch();
        for (int i = 0; i < checks && timers.count() > 0; ++i)
            timers.fire(WebSessionProvider::kLoadCheckInterval);
        return tvtest::await(std::move(task));
    }
};

UsageProviderError fetchError(WebSessionTest& fixture, WebSessionProvider& provider)
{
    try {
        fixture.fetchFiring(provider);
    } catch (const UsageProviderError& error) {
        return error;
    }
    ADD_FAILURE() << "the fetch did not fail";
    return UsageProviderError::badResponse(-1);
}

} // namespace

TEST_F(WebSessionTest, NeedsSignInBeforeAnyPageIsMade)
{
    auto p = provider();
    EXPECT_EQ(fetchError(*this, *p), UsageProviderError::needsAuth());
    EXPECT_EQ(pages.pagesMade, 0);
    EXPECT_EQ(p->signInRoute(), SignInRoute::modal(QStringLiteral("Example")));
    EXPECT_FALSE(p->account().has_value());
}

TEST_F(WebSessionTest, SignInWindowOpensOnceAndTheNextFetchReadsThePageAsItIs)
{
    pages.answer = [](const QString&) { return answer(R"({"status": 200, "body": "usage"})"); };
    auto p = provider();
    p->presentSignIn();
    p->presentSignIn();

    EXPECT_EQ(pages.windowTitles, QStringList{QStringLiteral("Sign in to Example")});
    EXPECT_EQ(pages.fronts, 2);
    ASSERT_TRUE(pages.page);
    EXPECT_EQ(pages.page->loads, QList<QUrl>{site().origin});  // the second call did not reload
    EXPECT_TRUE(defaults->value(QStringLiteral("example.signedIn")).toBool());

    // The user may still be on another page: the script runs there at once, without a reload.
    pages.page->current = QUrl(QStringLiteral("https://login.other.test/"));
    const ProviderSnapshot snapshot = fetchFiring(*p, 0);
    EXPECT_EQ(pages.page->loads.size(), 1);
    EXPECT_EQ(pages.page->scripts, QStringList{site().script});
    EXPECT_EQ(parsedBodies, QStringList{QStringLiteral("usage")});
    EXPECT_EQ(snapshot.id, QStringLiteral("example"));
    EXPECT_EQ(snapshot.displayName, QStringLiteral("Example"));
    EXPECT_TRUE(snapshot.status.isOk());
    EXPECT_EQ(snapshot.fidelity, Fidelity::Official);
    ASSERT_EQ(snapshot.windows.size(), 1);
    EXPECT_FALSE(snapshot.headlineID.has_value());
    EXPECT_FALSE(snapshot.canSignInByClick);
}

TEST_F(WebSessionTest, AfterARestartTheOriginLoadsAndOnlyTheSiteOrItsSubdomainsCount)
{
    struct Case {
        const char* landsOn;
        int finishesAfterChecks;
        bool reads;
    };
    const Case cases[] = {
        {"https://app.example.com/usage", 3, true},
        {"https://eu.app.example.com/", 1, true},
        {"https://APP.example.com/", 1, true},
        {"https://app.example.com/", -1, false},            // keeps loading
        {"https://example.com/", 1, false},                 // a domain above is not the site
        {"https://badapp.example.com/", 1, false},
        {"https://app.example.com.evil.test/", 1, false},   // contains the host, is not it
        {"https://login.other.test/", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.landsOn);
        defaults->setValue(QStringLiteral("example.signedIn"), true);
        pages.landsOn = QUrl(QString::fromUtf8(c.landsOn));
        pages.finishesAfterChecks = c.finishesAfterChecks;
        pages.answer = [](const QString&) { return answer(R"({"status": 200, "body": ""})"); };
        platform::TestLogSink log;
        auto p = provider();
        if (c.reads) {
            fetchFiring(*p);
            EXPECT_TRUE(p->isLoaded());
            EXPECT_EQ(pages.page->scripts.size(), 1);
            EXPECT_EQ(parsedBodies.takeLast(), QString());  // an empty body still reaches parse
        } else {
            EXPECT_EQ(fetchError(*this, *p), UsageProviderError::badResponse(0));
            EXPECT_TRUE(pages.page->scripts.isEmpty());
            EXPECT_TRUE(log.contains(QStringLiteral("example page never reached a same-origin state")));
        }
        EXPECT_EQ(pages.page->loads, QList<QUrl>{site().origin});
        EXPECT_EQ(timers.count(), 0);
    }
}

TEST_F(WebSessionTest, ScriptAnswersBecomeReadingsOrErrors)
{
    struct Case {
        const char* name;
        std::function<QVariant(const QString&)> answer;  // null: the script throws
        std::optional<UsageProviderError> error;
        const char* logged;
    };
    const Case cases[] = {
        {"ok", [](const QString&) { return answer(R"({"status": 204, "body": "fine"})"); }, std::nullopt, nullptr},
        {"unauthorised", [](const QString&) { return answer(R"({"status": 401, "body": ""})"); },
         UsageProviderError::needsAuth(), nullptr},
        {"forbidden", [](const QString&) { return answer(R"({"status": 403, "body": ""})"); },
         UsageProviderError::needsAuth(), nullptr},
        {"server error", [](const QString&) { return answer(R"({"status": 503, "body": ""})"); },
         UsageProviderError::badResponse(503), nullptr},
        {"redirect", [](const QString&) { return answer(R"({"status": 302, "body": ""})"); },
         UsageProviderError::badResponse(302), nullptr},
        {"status as text", [](const QString&) { return answer(R"({"status": "200", "body": ""})"); },
         UsageProviderError::badResponse(0), "example response unreadable"},
        {"fractional status", [](const QString&) { return answer(R"({"status": 200.5, "body": ""})"); },
         UsageProviderError::badResponse(0), "example response unreadable"},
        {"body missing", [](const QString&) { return answer(R"({"status": 200})"); },
         UsageProviderError::badResponse(0), "example response unreadable"},
        {"not JSON", [](const QString&) { return answer("<html>"); }, UsageProviderError::badResponse(0),
         "example response unreadable"},
        {"not a string", [](const QString&) { return QVariant(200); }, UsageProviderError::badResponse(0),
         "example response unreadable"},
        {"script throws", nullptr, UsageProviderError::badResponse(0), "example fetch script failed"},
        {"parse fails", [](const QString&) { return answer(R"({"status": 200, "body": "broken"})"); },
         UsageProviderError::badResponse(422), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages.answer = c.answer;
        platform::TestLogSink log;
        auto p = provider();
        p->presentSignIn();
        if (c.error) {
            EXPECT_EQ(fetchError(*this, *p), *c.error);
        } else {
            EXPECT_EQ(fetchFiring(*p, 0).windows.size(), 1);
        }
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged)));
        }
        // A refusal by the site leaves the sign-in flag alone.
        EXPECT_TRUE(p->isSignedIn());
    }
}

TEST_F(WebSessionTest, SignOutRemovesTheSiteAndTheDomainsAboveItButNoOtherSite)
{
    pages.records = {{QStringLiteral("app.example.com")}, {QStringLiteral("example.com")},
                     {QStringLiteral("eu.app.example.com")}, {QStringLiteral("badexample.com")},
                     {QStringLiteral("pexample.com")}, {QStringLiteral("other.test")}};
    auto p = provider();
    p->presentSignIn();
    ASSERT_TRUE(p->hasWebView());

    tvtest::await(p->signOut());
    EXPECT_EQ(pages.removed,
              (QList<web::WebDataRecord>{{QStringLiteral("app.example.com")}, {QStringLiteral("example.com")}}));
    EXPECT_FALSE(p->hasWebView());
    EXPECT_FALSE(p->isLoaded());
    EXPECT_TRUE(p->hasSignInWindow());
    EXPECT_FALSE(defaults->value(QStringLiteral("example.signedIn")).toBool());
    EXPECT_EQ(fetchError(*this, *p), UsageProviderError::needsAuth());
    EXPECT_EQ(pages.pagesMade, 1);
}

TEST_F(WebSessionTest, DiscoveryListsEachCallOnceWithoutAssetsAndTheNextFetchReloads)
{
    defaults->setValue(QStringLiteral("example.signedIn"), true);
    pages.answer = [](const QString& body) {
        if (body.contains(QLatin1String("__notchCalls")))
            return answer(R"(["https://app.example.com/api/usage", "https://cdn.example.com/app.js",
                              "https://app.example.com/api/me", "https://app.example.com/api/usage",
                              "https://app.example.com/_next/static/chunk", "https://fonts.test/a.woff2",
                              "https://app.example.com/site.css", "data:image/png;base64,AA"])");
        return answer(R"({"status": 200, "body": ""})");
    };
    auto p = provider();
    QCoro::Task<QStringList> discovery = p->discoverCalls(QUrl(QStringLiteral("https://app.example.com/")), 8s);
    EXPECT_EQ(timers.count(8s), 1);
    timers.fire(8s);
    EXPECT_EQ(tvtest::await(std::move(discovery)),
              (QStringList{QStringLiteral("https://app.example.com/api/me"),
                           QStringLiteral("https://app.example.com/api/usage")}));
    EXPECT_FALSE(p->isLoaded());

    fetchFiring(*p);
    EXPECT_EQ(pages.page->loads.last(), site().origin);

    // An answer that is no list of strings lists nothing.
    pages.page->answer = [](const QString&) { return answer(R"(["https://a.test/", 3])"); };
    discovery = p->discoverCalls(QUrl(QStringLiteral("https://app.example.com/")), 8s);
    timers.fire(8s);
    EXPECT_TRUE(tvtest::await(std::move(discovery)).isEmpty());
}

TEST(WebSessionSitesTest, NoneAreConfiguredAndDiscoveryMatchesHostsNotSubstrings)
{
    EXPECT_TRUE(webSessionSites().isEmpty());
    TempHome home;
    platform::ManualTimerSource timers;
    web::UnavailableWebPages pages;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    EXPECT_TRUE(makeWebSessionProviders(webSessionSites(), {pages, *defaults, timers}).empty());
    EXPECT_EQ(discoveryTarget({}, QUrl(QStringLiteral("https://example.com/"))), nullptr);

    const auto make = [&](const char* id, const char* origin) {
        WebSessionSite site;
        site.id = QString::fromUtf8(id);
        site.origin = QUrl(QString::fromUtf8(origin));
        return site;
    };
    const auto providers = makeWebSessionProviders(
        {make("first", "https://first.test/"), make("example", "https://example.com/")}, {pages, *defaults, timers});
    ASSERT_EQ(providers.size(), 2u);
    struct Case {
        const char* url;
        const char* chosen;
    };
    for (const Case& c : {Case{"https://example.com/x", "example"}, Case{"https://app.example.com/", "example"},
                          Case{"https://notexample.com/", "first"}, Case{"https://example.com.evil.test/", "first"},
                          Case{"not a url", "first"}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(discoveryTarget(providers, QUrl(QString::fromUtf8(c.url)))->id(), QString::fromUtf8(c.chosen));
    }

    // Without a web engine a configured site cannot open a page: fetching asks for a sign-in.
    providers.front()->presentSignIn();
    EXPECT_FALSE(providers.front()->hasSignInWindow());
    EXPECT_FALSE(providers.front()->isSignedIn());
}
