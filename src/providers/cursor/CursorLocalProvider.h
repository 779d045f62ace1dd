#pragma once

#include "providers/CachedAccount.h"
#include "providers/Http.h"
#include "providers/RateLimitPause.h"
#include "usage/UsageProvider.h"

#include <QUrl>

#include <utility>

class QNetworkAccessManager;
namespace platform {
class Clock;
}

// Reads the usage of the Cursor account the Cursor editor is signed in with: the session
// credential comes from Cursor's state database (read-only, afresh on every fetch) and goes
// to Cursor's usage-summary endpoint as a session cookie. A 429 pauses it by the rule every
// provider follows (RateLimitPause), kept across launches.
class CursorLocalProvider final : public UsageProvider {
public:
    static constexpr int requestTimeoutMs = 15'000;

    struct Session {
        QString accountID;    // "cursorAuth/stripeMembershipAuthId"
        QString sessionToken; // "cursorAuth/accessToken"
    };

    // databasePath: Cursor's "User/globalStorage/state.vscdb"; base: the Cursor web host.
    CursorLocalProvider(QNetworkAccessManager& network, QString databasePath, UsageArchive archive,
                        const platform::Clock& clock, QUrl base);

    QString id() const override { return QStringLiteral("cursor"); }
    QString displayName() const override { return QStringLiteral("Cursor"); }
    ProviderGlyph glyph() const override { return ProviderGlyph::Cursor; }

    QCoro::Task<ProviderSnapshot> fetch() override;
    std::optional<ProviderAccount> account() override;
    SignInRoute signInRoute() const override;

    const QUrl& endpoint() const { return m_endpoint; }
    const RateLimitPause& pause() const { return m_pause; }

    // The session from the state database; throws needsAuth when the database is missing or
    // not openable, or a value is absent, empty or holds a control character.
    static Session sessionToken(const QString& databasePath);
    // The windows "included", "api" and "on_demand" of a usage summary, those present, in
    // that order. Throws notUsage for a body that is not a JSON object or has no
    // "individualUsage" object, and nothingMetered with the plan's text when no window is present.
    static QList<LimitWindow> parseUsageSummary(const QString& text);
    // The cached e-mail and plan; none on any problem.
    static std::optional<ProviderAccount> account(const QString& databasePath);

private:
    QNetworkAccessManager& m_network;
    QString m_databasePath;
    QUrl m_endpoint;
    RateLimitPause m_pause;
    CachedAccount m_account;
};
