#include "app/SignInMoments.h"

namespace {

QString startedDetail(const SignInRoute& route, bool started)
{
    switch (route.kind) {
    case SignInRoute::Kind::Modal:
        return QStringLiteral("Sign in in the window that opened");
    case SignInRoute::Kind::OpenApp:
        return started ? QStringLiteral("Sign in inside ") + route.name : route.name + QStringLiteral(" isn't installed");
    case SignInRoute::Kind::Terminal:
        return started ? QStringLiteral("Finish in the terminal window") : QStringLiteral("No terminal could be opened");
    case SignInRoute::Kind::Background:
        return started ? QString::fromUtf8("Approve in your browser \xE2\x80\x94 it just opened")
                       : QStringLiteral("Couldn't start the sign-in");
    case SignInRoute::Kind::Guidance:
        return route.text;
    }
    return route.text;
}

} // namespace

NotchMoment signInStartedMoment(const ProviderSummary& summary, bool started)
{
    const QString title = started ? QStringLiteral("Signing in to ") + summary.name : QStringLiteral("Can't sign in here");
    return NotchMoment::make(NotchMoment::Mark::provider(summary.glyph), title, startedDetail(summary.signIn, started));
}

std::optional<NotchMoment> signInFinishedMoment(const ProviderSummary& summary, const BackgroundSignIn::Outcome& outcome)
{
    const NotchMoment::Mark mark = NotchMoment::Mark::provider(summary.glyph);
    switch (outcome.kind) {
    case BackgroundSignIn::Outcome::Kind::SignedIn:
        return std::nullopt;
    case BackgroundSignIn::Outcome::Kind::TimedOut:
        return NotchMoment::make(mark, QStringLiteral("Sign-in timed out"), QStringLiteral("Click the ring to try again"));
    case BackgroundSignIn::Outcome::Kind::Failed:
        return NotchMoment::make(mark, QStringLiteral("Sign-in didn't finish"), outcome.text);
    }
    return std::nullopt;
}

NotchMoment signedInMoment(const ProviderSnapshot& snapshot)
{
    std::optional<QString> detail;
    if (const std::optional<LimitWindow> headline = snapshot.headline())
        detail = headline->label + QStringLiteral(": ") + headline->summary();
    return NotchMoment::make(NotchMoment::Mark::provider(snapshot.glyph), snapshot.displayName + QStringLiteral(" connected"),
                             detail);
}
