#pragma once

#include "providers/CachedAccount.h"
#include "providers/Http.h"
#include "providers/RateLimitPause.h"
#include "usage/UsageProvider.h"

#include <QUrl>

class QNetworkAccessManager;
namespace platform {
class Clock;
}

// Reads the usage windows of an OpenCode Go subscription with the key OpenCode stores on
// sign-in (its auth.json, read afresh on every fetch, never written), from the Go usage
// endpoint of the OpenCode web service. A 429 pauses it by the rule every provider follows
// (RateLimitPause), kept across launches.
class OpenCodeProvider final : public UsageProvider {
public:
    static constexpr int requestTimeoutMs = 15'000;

    // keyPath: OpenCode's "opencode/auth.json" in the XDG data folder; base: the OpenCode web
    // service; home: where the sign-in route looks for the opencode program.
    OpenCodeProvider(QNetworkAccessManager& network, QString keyPath, UsageArchive archive,
                     const platform::Clock& clock, QUrl base, QString home);

    QString id() const override { return QStringLiteral("opencode"); }
    QString displayName() const override { return QStringLiteral("OpenCode"); }
    ProviderGlyph glyph() const override { return ProviderGlyph::OpenCode; }

    QCoro::Task<ProviderSnapshot> fetch() override;
    std::optional<ProviderAccount> account() override;
    SignInRoute signInRoute() const override;

    const QUrl& endpoint() const { return m_endpoint; }
    const RateLimitPause& pause() const { return m_pause; }

    // The "opencode-go" key: a non-empty string, or the first non-empty "key", "apiKey",
    // "api_key", "token", "accessToken" of an object; none otherwise (also for a key with a
    // control character).
    static std::optional<QString> apiKey(const QString& keyPath);
    // The "rolling", "weekly" and "monthly" windows present, in that order. Throws
    // notUsage for invalid JSON, no "usage" object, or no window.
    static QList<LimitWindow> parseUsage(const QString& text);
    static SignInRoute signInRoute(const QString& home);

private:
    QByteArray handleResponse(const Http::Answer& answer);

    QNetworkAccessManager& m_network;
    QString m_keyPath;
    QUrl m_endpoint;
    QString m_home;
    RateLimitPause m_pause;
    CachedAccount m_account;
};
