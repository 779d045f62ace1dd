#include "app/SignInMoments.h"

#include <gtest/gtest.h>

namespace {

ProviderSummary summary(const SignInRoute& route)
{
    ProviderSummary s;
    s.id = QStringLiteral("codex");
    s.name = QStringLiteral("Codex");
    s.glyph = ProviderGlyph::OpenAI;
    s.signIn = route;
    return s;
}

struct StartCase {
    SignInRoute route;
    bool started;
    const char* title;
    const char* detail;
};

TEST(SignInMomentsTest, StartedMomentsSayWhatToDoNext)
{
    const char* cannot = "Can't sign in here";
    const char* signingIn = "Signing in to Codex";
    const StartCase cases[] = {
        {SignInRoute::modal(QStringLiteral("Codex")), true, signingIn, "Sign in in the window that opened"},
        {SignInRoute::modal(QStringLiteral("Codex")), false, cannot, "Sign in in the window that opened"},
        {SignInRoute::openApp(QStringLiteral("codex.desktop"), QStringLiteral("Codex")), true, signingIn, "Sign in inside Codex"},
        {SignInRoute::openApp(QStringLiteral("codex.desktop"), QStringLiteral("Codex")), false, cannot, "Codex isn't installed"},
        {SignInRoute::terminal(QStringLiteral("codex login"), QStringLiteral("Codex")), true, signingIn, "Finish in the terminal window"},
        {SignInRoute::terminal(QStringLiteral("codex login"), QStringLiteral("Codex")), false, cannot, "No terminal could be opened"},
        {SignInRoute::background(QStringLiteral("/usr/bin/codex"), {}, {}, QStringLiteral("Codex")), true, signingIn,
         "Approve in your browser \xE2\x80\x94 it just opened"},
        {SignInRoute::background(QStringLiteral("/usr/bin/codex"), {}, {}, QStringLiteral("Codex")), false, cannot,
         "Couldn't start the sign-in"},
        {SignInRoute::guidance(QStringLiteral("Run codex login")), false, cannot, "Run codex login"},
    };
    for (const StartCase& c : cases) {
        const NotchMoment moment = signInStartedMoment(summary(c.route), c.started);
        EXPECT_EQ(moment.title, QString::fromUtf8(c.title));
        EXPECT_EQ(moment.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(moment.mark, NotchMoment::Mark::provider(ProviderGlyph::OpenAI));
    }
}

TEST(SignInMomentsTest, FinishedMomentsReportOnlyWhatWentWrong)
{
    const ProviderSummary s = summary(SignInRoute::background(QStringLiteral("/usr/bin/codex"), {}, {}, QStringLiteral("Codex")));
    EXPECT_FALSE(signInFinishedMoment(s, BackgroundSignIn::Outcome::signedIn()).has_value());
    const auto timedOut = signInFinishedMoment(s, BackgroundSignIn::Outcome::timedOut());
    ASSERT_TRUE(timedOut.has_value());
    EXPECT_EQ(timedOut->title, QStringLiteral("Sign-in timed out"));
    EXPECT_EQ(timedOut->detail, QStringLiteral("Click the ring to try again"));
    const auto failed = signInFinishedMoment(s, BackgroundSignIn::Outcome::failed(QStringLiteral("port in use")));
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->title, QStringLiteral("Sign-in didn't finish"));
    EXPECT_EQ(failed->detail, QStringLiteral("port in use"));
}

TEST(SignInMomentsTest, ConnectedMomentNamesTheHeadlineWindow)
{
    ProviderSnapshot snapshot;
    snapshot.id = QStringLiteral("claude");
    snapshot.displayName = QStringLiteral("Claude");
    EXPECT_EQ(signedInMoment(snapshot).title, QStringLiteral("Claude connected"));
    EXPECT_FALSE(signedInMoment(snapshot).hasDetail());

    LimitWindow session;
    session.id = QStringLiteral("session");
    session.label = QStringLiteral("Current session");
    session.usedFraction = 0.25;
    snapshot.windows = {session};
    snapshot.headlineID = session.id;
    ASSERT_TRUE(snapshot.headline().has_value());
    EXPECT_EQ(signedInMoment(snapshot).detail, QStringLiteral("Current session: ") + session.summary());
}

} // namespace
