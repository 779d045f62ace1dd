#include "usage/UsageProvider.h"
#include "usage/UsageTexts.h"

#include "core/ErrorCode.h"
#include "usage/UsagePrinters.h"

#include <QJsonDocument>


#include <gtest/gtest.h>

namespace {

LimitWindow window(QString id, std::optional<double> fraction = {}, std::optional<qint64> remaining = {},
                   std::optional<qint64> used = {})
{
    LimitWindow w;
    w.id = std::move(id);
    w.label = QStringLiteral("Label");
    w.usedFraction = fraction;
    w.remaining = remaining;
    w.used = used;
    return w;
}

ProviderSnapshot snapshotWith(QList<LimitWindow> windows, std::optional<QString> headline = {})
{
    ProviderSnapshot s;
    s.id = QStringLiteral("grok");
    s.displayName = QStringLiteral("Grok");
    s.windows = std::move(windows);
    s.headlineID = std::move(headline);
    return s;
}

// Dates are drawn in UTC with an English (US) locale in these tests.
CaptionCalendar english()
{
    return CaptionCalendar{QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)};
}

} // namespace

TEST(UsageModelTest, GlyphRawValues)
{
    EXPECT_EQ(rawValue(ProviderGlyph::Antigravity), QStringLiteral("gemini"));
    EXPECT_EQ(providerGlyphFromRaw(QStringLiteral("gemini")), ProviderGlyph::Antigravity);
    EXPECT_FALSE(providerGlyphFromRaw(QStringLiteral("antigravity")));
    EXPECT_FALSE(providerGlyphFromRaw(QStringLiteral("Claude")));  // case-sensitive
    for (ProviderGlyph g : allProviderGlyphs())
        EXPECT_EQ(providerGlyphFromRaw(rawValue(g)), g);
    EXPECT_EQ(fidelityFromRaw(QStringLiteral("derived")), Fidelity::Derived);
}

TEST(UsageModelTest, WindowSummaries)
{
    EXPECT_EQ(window("a", 0.5, 3).summary(), QStringLiteral("50% Used · 50% left"));
    EXPECT_EQ(window("a", 1.25).summary(), QStringLiteral("125% Used · 0% left"));
    EXPECT_EQ(window("a", 0.005).summary(), QStringLiteral("1% Used · 99% left"));  // halves away from zero
    EXPECT_EQ(window("a", {}, 12).summary(), QStringLiteral("12 left"));
    EXPECT_EQ(window("a", {}, {}, 1).summary(), QStringLiteral("1 used"));
    EXPECT_EQ(window("a").summary(), QStringLiteral("No reading"));
}

TEST(UsageModelTest, HeadlineAndRingText)
{
    const auto w1 = window("one", 0.73);
    const auto w2 = window("two", {}, 7);
    EXPECT_EQ(snapshotWith({w1, w2}).ringText(), QStringLiteral("73%"));
    EXPECT_EQ(snapshotWith({w1, w2}, QStringLiteral("two")).ringText(), QStringLiteral("7"));
    EXPECT_EQ(snapshotWith({w1, w2}, QStringLiteral("none")).headline(), std::nullopt);
    EXPECT_EQ(snapshotWith({w1, w2}, QStringLiteral("none")).ringText(), QStringLiteral("—"));
    EXPECT_EQ(snapshotWith({}).headline(), std::nullopt);
    EXPECT_EQ(snapshotWith({window("u", {}, {}, 340)}).ringText(), QStringLiteral("340"));
    EXPECT_EQ(snapshotWith({window("x", 1.3)}).ringText(), QStringLiteral("130%"));
    EXPECT_EQ(snapshotWith({window("x")}).ringText(), QStringLiteral("—"));
}

TEST(UsageModelTest, Bands)
{
    EXPECT_EQ(usageBand(0.49), UsageBand::Ample);
    EXPECT_EQ(usageBand(0.5), UsageBand::Watch);
    EXPECT_EQ(usageBand(0.7), UsageBand::Critical);
    EXPECT_EQ(usageBand(1.0), UsageBand::Exhausted);
    ProviderSnapshot blocked = snapshotWith({window("x", 0.1)});
    blocked.block = UsageBlock{QStringLiteral("Limit reached"), std::nullopt};
    EXPECT_EQ(blocked.band(), UsageBand::Exhausted);
    EXPECT_EQ(snapshotWith({window("x", 0.1)}).band(), UsageBand::Ample);
    EXPECT_EQ(snapshotWith({window("x", {}, 3)}).band(), std::nullopt);
}

TEST(UsageModelTest, StatusMessages)
{
    ProviderSnapshot s = snapshotWith({});
    s.status = ProviderStatus::stale(distantPast());
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Waiting for the first reading…"));
    s.status = ProviderStatus::unsupported(QStringLiteral("Nothing metered on this plan"));
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Nothing metered on this plan"));
    s.status = ProviderStatus::error(QStringLiteral("HTTP 503"));
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Couldn't read usage — HTTP 503"));
    s.status = ProviderStatus::needsAuth();
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Sign in to Grok to read your usage"));
    s.canSignInByClick = true;
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Sign in to Grok to read your usage. Click this ring to sign in."));
    s.id = QStringLiteral("codex");
    s.displayName = QStringLiteral("Codex");
    s.status = ProviderStatus::accessDenied();
    EXPECT_EQ(s.statusMessage(), QStringLiteral("Tallyvane was refused access to Codex's saved login: the keyring is "
                                                "locked or refused the request. Click this ring to ask again, and "
                                                "unlock the keyring when it asks."));
    s.windows = {window("x", 0.2)};
    s.status = ProviderStatus::needsAuth();
    EXPECT_EQ(s.statusMessage(), std::nullopt);
}

TEST(UsageModelTest, SignInPrompts)
{
    const std::vector<std::pair<QString, QString>> cases{
        {"claude", "Claude Code isn't signed in on the command line. Sessions inside the Claude app use a sign-in that "
                   "can't be read."},
        {"claude-work", "Sign in to Claude Code in ~/.claude-work to read your usage"},
        {"claude-", "Sign in to Claude Code in ~/.claude- to read your usage"},
        {"cursor", "Sign in to Cursor in the editor"},
        {"codex", "Sign in to Codex to read your usage"},
        {"gemini", "Sign in to Antigravity to read your usage"},
        {"glm", "Set up a GLM Coding Plan key for a coding tool to read your usage"},
        {"opencode", "Connect the Go plan in OpenCode to read your usage"},
        {"Cursor", "Sign in to Grok to read your usage"},
    };
    for (const auto& [id, prompt] : cases) {
        ProviderSnapshot s = snapshotWith({});
        s.id = id;
        EXPECT_EQ(s.signInPrompt(), prompt) << id.toStdString();
    }
}

TEST(UsageModelTest, BlockText)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());  // a Tuesday
    UsageBlock block{QStringLiteral("Limit reached"), now};
    EXPECT_EQ(block.text(now, english()), QStringLiteral("Limit reached"));
    block.resetsAt = now.addSecs(6 * 3600 + 300);
    EXPECT_EQ(block.text(now, english()), QStringLiteral("Limit reached until 3:05 PM"));
    block.resetsAt = QDateTime(QDate(2026, 3, 17), QTime(9, 0), QTimeZone::utc());
    EXPECT_EQ(block.text(now, english()), QStringLiteral("Limit reached until Tue 9:00 AM"));
    block.resetsAt.reset();
    EXPECT_EQ(block.text(now, english()), QStringLiteral("Limit reached"));
}

TEST(UsageModelTest, WindowJsonSanitises)
{
    auto decode = [](const char* json) {
        return LimitWindow::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
    };
    EXPECT_EQ(decode(R"({"id":"a","label":"A","usedFraction":-0.1})")->usedFraction, std::nullopt);
    EXPECT_EQ(decode(R"({"id":"a","label":"A","usedFraction":1000.5})")->usedFraction, std::nullopt);
    EXPECT_EQ(decode(R"({"id":"a","label":"A","usedFraction":1000})")->usedFraction, 1000.0);
    EXPECT_EQ(decode(R"({"id":"a","label":"A"})")->usedFraction, std::nullopt);
    EXPECT_EQ(decode(R"({"id":"a","label":"A","remaining":-1,"used":4})")->remaining, std::nullopt);
    EXPECT_EQ(decode(R"({"id":"a","label":"A","remaining":-1,"used":4})")->used, 4);
    EXPECT_FALSE(decode(R"({"id":"a"})"));
    EXPECT_FALSE(decode(R"({"id":"a","label":3})"));
    EXPECT_EQ(decode(R"({"id":"a","label":"A","resetsAt":0})")->resetsAt,
              QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(decode(R"({"id":"a","label":"A","other":true})")->id, QStringLiteral("a"));

    const QJsonObject minimal = window("a").toJson();
    EXPECT_EQ(minimal.keys(), (QStringList{"id", "label"}));
    LimitWindow full = window("b", 0.25, 3, 4);
    full.resetsAt = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    EXPECT_EQ(LimitWindow::fromJson(full.toJson()), full);
}

TEST(UsageModelTest, ErrorCodesTest)
{
    EXPECT_EQ(errorCode(UsageProviderError::badResponse(503)), QStringLiteral("http_503"));
    EXPECT_EQ(errorCode(UsageProviderError::notUsage()), QStringLiteral("not_a_usage_answer"));
    EXPECT_EQ(errorCode(UsageProviderError::rateLimited(5)), QStringLiteral("rate_limited"));
    EXPECT_EQ(errorCode(UsageProviderError::nothingMetered(QStringLiteral("x"))), QStringLiteral("usage_unavailable"));
    EXPECT_EQ(errorCode(UsageProviderError::needsAuth()), QStringLiteral("authentication_required"));
    EXPECT_EQ(errorCode(UsageProviderError::accessDenied()), QStringLiteral("credential_access_denied"));
    EXPECT_EQ(errorCode(UsageProviderError::credentialExpired()), QStringLiteral("credential_expired"));
}

TEST(ProviderProtocolTest, AccountDetails)
{
    EXPECT_EQ((ProviderAccount{QStringLiteral("team account"), QStringLiteral("pro"), QStringLiteral("Codex"), {}}.detailParts()),
              QStringLiteral("team account · Pro · via Codex"));
    EXPECT_EQ((ProviderAccount{{}, {}, QStringLiteral("Codex"), {}}.detailParts()), QStringLiteral("via Codex"));
    EXPECT_EQ((ProviderAccount{{}, QStringLiteral("max"), QStringLiteral("Claude Code"), {}}.detailParts()),
              QStringLiteral("Max · via Claude Code"));
    EXPECT_EQ((ProviderAccount{{}, QStringLiteral("TEAM plan"), QStringLiteral("x"), {}}.detailParts()),
              QStringLiteral("Team Plan · via x"));
}

TEST(ProviderProtocolTest, RouteTexts)
{
    struct Case {
        SignInRoute route;
        std::optional<QString> action;
        QString signIn, switchAccount, signOut;
    };
    const QString n = QStringLiteral("Codex");
    const std::vector<Case> cases{
        {SignInRoute::modal(n), "Sign in to Codex", "Sign in to Codex to read this account.",
         "Sign out in the Codex window to use another account.", "Signs out of Codex — the session belongs to Tallyvane."},
        {SignInRoute::openApp(QStringLiteral("codex"), n), "Open Codex", "Sign in with Codex to read this account.",
         "Switch accounts in Codex; the notch follows.", "You stay signed in to Codex — end that session in Codex itself."},
        {SignInRoute::terminal(QStringLiteral("codex login"), n), "Sign in to Codex",
         "Signs in to Codex in a terminal window; the notch reads it from then on.",
         "Sign in again from here to use another Codex account; the notch follows.",
         "You stay signed in to Codex — its own logout command ends that."},
        {SignInRoute::background(QStringLiteral("/bin/codex"), {QStringLiteral("login")}, {}, n), "Sign in to Codex",
         "Signs in to Codex in your browser; the notch reads it from then on.",
         "Sign in again from here to use another Codex account; the notch follows.",
         "You stay signed in to Codex — its own logout command ends that."},
        {SignInRoute::guidance(QStringLiteral("Run codex login yourself.")), std::nullopt, "Run codex login yourself.",
         "Switch accounts in the tool that owns it; the notch follows.",
         "You stay signed in to the tool that owns the account."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.route.actionTitle(), c.action);
        EXPECT_EQ(c.route.signInHint(), c.signIn);
        EXPECT_EQ(c.route.switchAccountHint(), c.switchAccount);
        EXPECT_EQ(c.route.signOutHint(), c.signOut);
    }
}

TEST(ProviderProtocolTest, Equality)
{
    const auto a = SignInRoute::background(QStringLiteral("/bin/x"), {QStringLiteral("login")}, {}, QStringLiteral("X"));
    const auto b = SignInRoute::background(QStringLiteral("/bin/x"), {QStringLiteral("auth")}, {}, QStringLiteral("X"));
    EXPECT_NE(a, b);
    ProviderSummary s1{QStringLiteral("x"), QStringLiteral("X"), ProviderGlyph::Grok, std::nullopt, a, false};
    ProviderSummary s2 = s1;
    s2.wasRefusedAccess = true;
    EXPECT_NE(s1, s2);
    EXPECT_NE(ProviderStatus::error(QStringLiteral("a")), ProviderStatus::error(QStringLiteral("b")));
    EXPECT_EQ(ProviderStatus::needsAuth(), ProviderStatus::needsAuth());
}

namespace {
class MinimalProvider : public UsageProvider {
public:
    QString id() const override { return QStringLiteral("m"); }
    QString displayName() const override { return QStringLiteral("M"); }
    ProviderGlyph glyph() const override { return ProviderGlyph::Glm; }
    QCoro::Task<ProviderSnapshot> fetch() override { co_return ProviderSnapshot{}; }
    std::optional<ProviderAccount> account() override { return std::nullopt; }
    SignInRoute signInRoute() const override { return SignInRoute::guidance(QStringLiteral("g")); }
};
} // namespace

TEST(ProviderProtocolTest, DefaultsDoNothing)
{
    MinimalProvider provider;
    provider.presentSignIn();
    provider.forgetCredentials();
    auto task = provider.signOut();
    EXPECT_TRUE(task.isReady());
}
