#pragma once

#include "providers/CachedAccount.h"
#include "providers/Http.h"
#include "providers/RateLimitPause.h"
#include "usage/UsageArchive.h"
#include "usage/UsageProvider.h"

#include <QUrl>

class QNetworkAccessManager;
namespace platform {
class Clock;
}

// Reads the rate-limit windows of the ChatGPT account the Codex command-line tool is signed
// in with, from the ChatGPT back end's Codex usage endpoint. The sign-in is read from
// Codex's own auth file on every fetch and never renewed here. A 429 pauses it by the rule
// every provider follows (RateLimitPause), kept across launches.
class CodexLocalProvider final : public UsageProvider {
public:
    static constexpr int requestTimeoutMs = 15'000;

    // authPath: ".codex/auth.json" in the home folder; base: the ChatGPT back end; home:
    // where the sign-in route looks for the codex program.
    CodexLocalProvider(QNetworkAccessManager& network, QString authPath, UsageArchive archive,
                       const platform::Clock& clock, QUrl base, QString home);

    QString id() const override { return QStringLiteral("codex"); }
    QString displayName() const override { return QStringLiteral("Codex"); }
    ProviderGlyph glyph() const override { return ProviderGlyph::OpenAI; }

    QCoro::Task<ProviderSnapshot> fetch() override;
    std::optional<ProviderAccount> account() override;
    SignInRoute signInRoute() const override;

    const QUrl& endpoint() const { return m_endpoint; }
    const RateLimitPause& pause() const { return m_pause; }

private:
    ProviderSnapshot handleResponse(const Http::Answer& answer);

    QNetworkAccessManager& m_network;
    QString m_authPath;
    const platform::Clock& m_clock;
    QUrl m_endpoint;
    QString m_home;
    RateLimitPause m_pause;
    CachedAccount m_account;
};
