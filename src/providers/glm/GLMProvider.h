#pragma once

#include "providers/CachedAccount.h"
#include "providers/Http.h"
#include "providers/RateLimitPause.h"
#include "providers/glm/GLMCredentials.h"
#include "usage/UsageProvider.h"

class QNetworkAccessManager;
namespace platform {
class Clock;
}

// Reads the quota windows of a GLM Coding Plan with the key another coding tool holds
// (GLMCredentials), from the quota endpoint of the key's API base. No sign-in of its own:
// its route is guidance. A 429 (an HTTP one, or the code in an answer's body) pauses it by
// the rule every provider follows (RateLimitPause), kept across launches.
class GLMProvider final : public UsageProvider {
public:
    static constexpr int requestTimeoutMs = 15'000;

    GLMProvider(QNetworkAccessManager& network, GLMCredentials::Sources sources, UsageArchive archive,
                const platform::Clock& clock, GLMCredentials::Bases bases);

    QString id() const override { return QStringLiteral("glm"); }
    QString displayName() const override { return QStringLiteral("GLM"); }
    ProviderGlyph glyph() const override { return ProviderGlyph::Glm; }

    QCoro::Task<ProviderSnapshot> fetch() override;
    std::optional<ProviderAccount> account() override;
    SignInRoute signInRoute() const override;

    const RateLimitPause& pause() const { return m_pause; }
    const std::optional<QString>& lastKnownPlan() const { return m_lastKnownPlan; }

    // The account of a credential: source, plan, and the page where its key is managed.
    static ProviderAccount accountFor(const GLMCredentials::Credential& credential, std::optional<QString> plan);

private:
    QCoro::Task<QByteArray> requestQuota(GLMCredentials::Credential credential);
    QByteArray handleResponse(const Http::Answer& answer);

    QNetworkAccessManager& m_network;
    GLMCredentials::Sources m_sources;
    GLMCredentials::Bases m_bases;
    RateLimitPause m_pause;
    std::optional<QString> m_lastKnownPlan;
    CachedAccount m_account;
};
