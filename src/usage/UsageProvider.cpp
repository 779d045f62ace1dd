#include "usage/UsageProvider.h"

QCoro::Task<void> UsageProvider::signOut()
{
    co_return;
}

QString ProviderAccount::detailParts() const
{
    QStringList parts;
    if (label)
        parts.append(*label);
    if (plan) {
        // Each word capitalised: first letter upper case, the rest lower case.
        QStringList words = plan->split(QLatin1Char(' '));
        for (QString& word : words)
            if (!word.isEmpty())
                word = word.left(1).toUpper() + word.mid(1).toLower();
        parts.append(words.join(QLatin1Char(' ')));
    }
    parts.append(QStringLiteral("via ") + source);
    return parts.join(QStringLiteral(" · "));
}

SignInRoute SignInRoute::modal(const QString& name)
{
    SignInRoute route;
    route.kind = Kind::Modal;
    route.name = name;
    return route;
}

SignInRoute SignInRoute::openApp(const QString& bundleID, const QString& name)
{
    SignInRoute route;
    route.kind = Kind::OpenApp;
    route.bundleID = bundleID;
    route.name = name;
    return route;
}

SignInRoute SignInRoute::terminal(const QString& command, const QString& name)
{
    SignInRoute route;
    route.kind = Kind::Terminal;
    route.command = command;
    route.name = name;
    return route;
}

SignInRoute SignInRoute::background(const QString& executable, const QStringList& arguments,
                                    const QMap<QString, QString>& environment, const QString& name)
{
    SignInRoute route;
    route.kind = Kind::Background;
    route.executable = executable;
    route.arguments = arguments;
    route.environment = environment;
    route.name = name;
    return route;
}

SignInRoute SignInRoute::guidance(const QString& text)
{
    SignInRoute route;
    route.kind = Kind::Guidance;
    route.text = text;
    return route;
}

std::optional<QString> SignInRoute::actionTitle() const
{
    switch (kind) {
    case Kind::Modal:
    case Kind::Terminal:
    case Kind::Background: return QStringLiteral("Sign in to ") + name;
    case Kind::OpenApp: return QStringLiteral("Open ") + name;
    case Kind::Guidance: return std::nullopt;
    }
    return std::nullopt;
}

QString SignInRoute::signInHint() const
{
    switch (kind) {
    case Kind::Modal: return QStringLiteral("Sign in to ") + name + QStringLiteral(" to read this account.");
    case Kind::OpenApp: return QStringLiteral("Sign in with ") + name + QStringLiteral(" to read this account.");
    case Kind::Terminal:
        return QStringLiteral("Signs in to ") + name
            + QStringLiteral(" in a terminal window; the notch reads it from then on.");
    case Kind::Background:
        return QStringLiteral("Signs in to ") + name + QStringLiteral(" in your browser; the notch reads it from then on.");
    case Kind::Guidance: return text;
    }
    return text;
}

QString SignInRoute::switchAccountHint() const
{
    switch (kind) {
    case Kind::Modal: return QStringLiteral("Sign out in the ") + name + QStringLiteral(" window to use another account.");
    case Kind::OpenApp: return QStringLiteral("Switch accounts in ") + name + QStringLiteral("; the notch follows.");
    case Kind::Terminal:
    case Kind::Background:
        return QStringLiteral("Sign in again from here to use another ") + name
            + QStringLiteral(" account; the notch follows.");
    case Kind::Guidance: return QStringLiteral("Switch accounts in the tool that owns it; the notch follows.");
    }
    return {};
}

QString SignInRoute::signOutHint() const
{
    switch (kind) {
    case Kind::Modal: return QStringLiteral("Signs out of ") + name + QStringLiteral(" — the session belongs to Tallyvane.");
    case Kind::OpenApp:
        return QStringLiteral("You stay signed in to ") + name + QStringLiteral(" — end that session in ") + name
            + QStringLiteral(" itself.");
    case Kind::Terminal:
    case Kind::Background:
        return QStringLiteral("You stay signed in to ") + name + QStringLiteral(" — its own logout command ends that.");
    case Kind::Guidance: return QStringLiteral("You stay signed in to the tool that owns the account.");
    }
    return {};
}

QCoro::Task<std::optional<ProviderAccount>> UsageProvider::settledAccount()
{
    co_return account();
}
