#pragma once

#include "providers/CachedAccount.h"
#include "providers/Http.h"
#include "providers/RateLimitPause.h"
#include "usage/UsageProvider.h"

#include <QJsonObject>
#include <QUrl>

class QNetworkAccessManager;
namespace platform {
class Clock;
}

// Reads the credit usage of the account signed in to the Grok CLI, from the billing
// endpoint of the CLI's chat proxy. The sign-in is read from the CLI's own file on every
// fetch. A 429 pauses it by the rule every provider follows (RateLimitPause), kept across
// launches.
class GrokLocalProvider final : public UsageProvider {
public:
    static constexpr int requestTimeoutMs = 15'000;

    // authPath: ".grok/auth.json" in the home folder; base: the CLI's chat proxy; home: where
    // the sign-in route looks for the grok program.
    GrokLocalProvider(QNetworkAccessManager& network, QString authPath, UsageArchive archive,
                      const platform::Clock& clock, QUrl base, QString home);

    QString id() const override { return QStringLiteral("grok"); }
    QString displayName() const override { return QStringLiteral("Grok"); }
    ProviderGlyph glyph() const override { return ProviderGlyph::Grok; }

    QCoro::Task<ProviderSnapshot> fetch() override;
    std::optional<ProviderAccount> account() override;
    SignInRoute signInRoute() const override;

    const QUrl& creditsURL() const { return m_creditsURL; }
    const RateLimitPause& pause() const { return m_pause; }

    // One "credits" window from "creditUsagePercent", else one per product of
    // "productUsage". Throws notUsage for a body that is not a JSON object with a
    // "config" object; nothingMetered when no window comes out.
    static QList<LimitWindow> parseBilling(const QString& text);
    // "GrokBuild" and "grok-build" → "Grok Build": words split at upper-case letters and at
    // "-", "_" and spaces, each begun in upper case.
    static QString productLabel(const QString& product);
    static std::optional<QString> firstProductLabel(const QJsonObject& config);
    static std::optional<double> percentFraction(const QJsonValue& value);
    static SignInRoute signInRoute(const QString& home);
    static std::optional<ProviderAccount> account(const QString& authPath, const QDateTime& now);

private:
    QNetworkAccessManager& m_network;
    QString m_authPath;
    const platform::Clock& m_clock;
    QUrl m_creditsURL;
    QString m_home;
    RateLimitPause m_pause;
    CachedAccount m_account;
};
