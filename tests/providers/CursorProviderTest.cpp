#include "AgentProviderFixture.h"

#include "providers/cursor/CursorLocalProvider.h"
#include "providers/ProviderPrinters.h"

class CursorTest : public AgentProviderTest {
protected:
    QString databasePath() const { return home.path() + "/.config/Cursor/User/globalStorage/state.vscdb"; }
    void writeDatabase(const QList<QPair<QString, QString>>& items)
    {
        home.write(".config/Cursor/User/globalStorage/placeholder", {});
        ASSERT_TRUE(fixtures::writeCursorDatabase(databasePath(), items));
    }
    std::unique_ptr<CursorLocalProvider> makeProvider()
    {
        return std::make_unique<CursorLocalProvider>(network, databasePath(), archive, clock, server.baseUrl());
    }
};

TEST_F(CursorTest, UsageSummaryWindows)
{
    const QDateTime cycleEnd = QDateTime(QDate(2026, 1, 31), QTime(12, 0), Qt::UTC);
    const struct {
        const char* body;
        QStringList ids;
        QList<std::optional<double>> fractions;
        bool resets;
    } cases[] = {
        {R"({"billingCycleEnd":"2026-01-31T12:00:00.000Z","individualUsage":{"plan":{"totalPercentUsed":12.5,"apiPercentUsed":0}}})",
         {"included"}, {0.125}, true},
        {R"({"billingCycleEnd":"2026-01-31T12:00:00Z","individualUsage":{"plan":{"totalPercentUsed":150000,"apiPercentUsed":3}}})",
         {"included", "api"}, {std::nullopt, 0.03}, true},
        {R"({"billingCycleEnd":1767225600,"individualUsage":{"onDemand":{"enabled":true,"limit":20,"used":5}}})",
         {"on_demand"}, {0.25}, false},
    };
    for (const auto& c : cases) {
        const auto windows = CursorLocalProvider::parseUsageSummary(QString::fromUtf8(c.body));
        EXPECT_EQ(ids(windows), c.ids) << c.body;
        for (int i = 0; i < windows.size() && i < c.fractions.size(); ++i) {
            EXPECT_EQ(windows[i].usedFraction, c.fractions[i]) << c.body;
            EXPECT_EQ(windows[i].resetsAt, c.resets ? std::optional(cycleEnd) : std::nullopt) << c.body;
        }
    }
    EXPECT_EQ(CursorLocalProvider::parseUsageSummary(R"({"individualUsage":{"plan":{"totalPercentUsed":1}}})")
                  .first()
                  .label,
              "Included usage");

    const struct {
        const char* body;
        UsageProviderError error;
    } failures[] = {
        {R"({"membershipType":"pro","isUnlimited":true,"individualUsage":{}})",
         UsageProviderError::nothingMetered("Unlimited on the pro plan — nothing to meter")},
        {R"({"membershipType":"free","individualUsage":{"plan":{}}})",
         UsageProviderError::nothingMetered("The free plan has nothing for Cursor to meter yet")},
        {R"({"individualUsage":{},"isUnlimited":true})",
         UsageProviderError::nothingMetered("Unlimited on this plan — nothing to meter")},
        {R"({"individualUsage":{"onDemand":{"enabled":true,"limit":0,"used":5}}})",
         UsageProviderError::nothingMetered("This plan has nothing for Cursor to meter yet")},
        {R"({"membershipType":" ","individualUsage":{"onDemand":{"enabled":false,"limit":20,"used":5}}})",
         UsageProviderError::nothingMetered("This plan has nothing for Cursor to meter yet")},
        // No reading at all: not JSON, or the members renamed.
        {"{}", UsageProviderError::notUsage()},
        {R"({"membershipType":"pro","individual_usage":{"plan":{"total_percent_used":5}}})", UsageProviderError::notUsage()},
        {"not json", UsageProviderError::notUsage()},
        {"[1]", UsageProviderError::notUsage()},
    };
    for (const auto& c : failures) {
        try {
            CursorLocalProvider::parseUsageSummary(QString::fromUtf8(c.body));
            ADD_FAILURE() << c.body;
        } catch (const UsageProviderError& error) {
            EXPECT_EQ(error, c.error) << c.body;
        }
    }
}

TEST_F(CursorTest, ReadsTheUsageSummaryWithTheSessionCookie)
{
    writeDatabase(fixtures::cursorSignedIn("tok-1", "user_1"));
    server.enqueue("/api/usage-summary",
                   Reply::json(200, R"({"individualUsage":{"plan":{"totalPercentUsed":40}}})"));
    auto provider = makeProvider();
    const ProviderSnapshot snapshot = snapshotOf(fetch(*provider));
    EXPECT_EQ(snapshot.id, "cursor");
    EXPECT_EQ(snapshot.glyph, ProviderGlyph::Cursor);
    EXPECT_EQ(snapshot.headlineID, "included");
    EXPECT_DOUBLE_EQ(*snapshot.windows.first().usedFraction, 0.4);

    ASSERT_EQ(server.requests().size(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.path, "/api/usage-summary");
    EXPECT_EQ(request.header("cookie"), "WorkosCursorSessionToken=user_1::tok-1");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_FALSE(log.contains("tok-1"));

    const auto account = settledAccount(*provider);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->label, "dev@example.com");
    EXPECT_EQ(account->plan, "pro");
    EXPECT_EQ(account->source, "Cursor");
    EXPECT_EQ(account->manageURL->path(), "/dashboard");
}

TEST_F(CursorTest, MissingOrUnsafeSessionNeedsSignInWithoutARequest)
{
    auto provider = makeProvider();
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth()); // no database

    auto items = fixtures::cursorSignedIn();
    items.removeAt(1); // no stripeMembershipAuthId
    writeDatabase(items);
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());

    writeDatabase(fixtures::cursorSignedIn("tok\r\nX-Injected: 1"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());

    writeDatabase(fixtures::cursorSignedIn(""));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(CursorTest, RefusedSessionNeedsSignInAndRateLimitPausesByTheOneRule)
{
    writeDatabase(fixtures::cursorSignedIn());
    auto provider = makeProvider();
    server.enqueue(Reply::json(401, "{}"));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::needsAuth());
    server.enqueue(Reply::json(429, "{}", {{"Retry-After", "600"}}));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(600));
    EXPECT_EQ(storedBackoff("cursor"), clock.now().addSecs(600));
    clock.advance(599'000);
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(1));
    EXPECT_EQ(server.requests().size(), 2); // nothing sent while it lasts
    clock.advance(1000);
    server.enqueue(Reply::json(429, "{}", {{"Retry-After", "86400"}}));
    EXPECT_EQ(errorOf(fetch(*provider)), UsageProviderError::rateLimited(900));
    clock.advance(900'000);
    server.enqueue(Reply::json(200, R"({"individualUsage":{"plan":{"totalPercentUsed":1}}})"));
    snapshotOf(fetch(*provider)); // asked again once the pause ends
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_FALSE(defaults.contains("backoffUntil.cursor"));
}
