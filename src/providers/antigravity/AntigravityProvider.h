#pragma once

#include "providers/CachedAccount.h"
#include "providers/Http.h"
#include "providers/RateLimitPause.h"
#include "providers/antigravity/AntigravityBridge.h"
#include "providers/antigravity/AntigravityCredentials.h"
#include "usage/UsageProvider.h"

#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;
namespace platform {
class Clock;
class Keychain;
class ProcessTable;
}

// Antigravity's quota, from three sources in order of preference: the language server the
// app runs on this computer (over loopback HTTPS, no credential of ours), the cloud
// code-assist service with the access token Antigravity keeps in the keyring, and, when
// neither gives a limit, the count of today's model requests in its transcripts. Once the
// language server has answered, its later silence means the app quit: the reading is then
// "expired" and the cloud is not asked for the rest of the run. A 429 from the cloud pauses
// it by the rule every provider follows (RateLimitPause), kept across launches.
class AntigravityProvider final : public UsageProvider {
public:
    static constexpr int cloudTimeoutMs = 15'000;

    struct Environment {
        std::shared_ptr<platform::Keychain> keychain;
        std::shared_ptr<platform::ProcessTable> processes;
        const platform::Clock& clock;
        QUrl cloudBase; // the code-assist service
        QString home;   // where ".gemini/antigravity" is looked for
    };

    // network: the shared session for the cloud requests. The language server is asked
    // through a session of the provider's own. archive: where the pause is kept.
    AntigravityProvider(QNetworkAccessManager& network, UsageArchive archive, Environment environment);
    ~AntigravityProvider() override;

    QString id() const override { return QStringLiteral("gemini"); }
    QString displayName() const override { return QStringLiteral("Antigravity"); }
    ProviderGlyph glyph() const override { return ProviderGlyph::Antigravity; }

    QCoro::Task<ProviderSnapshot> fetch() override;
    std::optional<ProviderAccount> account() override;
    SignInRoute signInRoute() const override;
    void forgetCredentials() override;

    const QUrl& loadCodeAssistURL() const { return m_loadCodeAssist; }
    const QUrl& quotaURL() const { return m_quota; }
    // The language server found last; none before the first discovery or after one found nothing.
    const std::optional<AntigravityBridge::Endpoint>& bridge() const { return m_bridge; }
    const RateLimitPause& pause() const { return m_pause; }

    // The cloud quota's windows: every group's buckets in order, then the top-level ones;
    // an answer that does not decode gives none.
    static QList<LimitWindow> cloudWindows(const QByteArray& body);
    // "<home>/.gemini/antigravity/conversation_summaries.db" exists: Antigravity was used here.
    static bool hasHistory(const QString& home);
    static std::optional<ProviderAccount> accountFor(const AntigravityCredentials& credentials);

private:
    QCoro::Task<std::optional<QList<LimitWindow>>> fetchFromBridge();
    QCoro::Task<std::optional<QList<LimitWindow>>> requestQuota(QString accessToken);
    ProviderSnapshot snapshot(Fidelity fidelity, QList<LimitWindow> windows, std::optional<QString> headline) const;

    QNetworkAccessManager& m_network;
    std::unique_ptr<QNetworkAccessManager> m_localNetwork;
    Environment m_environment;
    std::shared_ptr<AntigravityLogin> m_login;
    QUrl m_loadCodeAssist;
    QUrl m_quota;
    std::optional<AntigravityBridge::Endpoint> m_bridge;
    bool m_everBridged = false;
    RateLimitPause m_pause;
    CachedAccount m_account;
};
