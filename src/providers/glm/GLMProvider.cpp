#include "providers/glm/GLMProvider.h"

#include "providers/AnswerFailure.h"
#include "core/Log.h"
#include "platform/Clock.h"
#include "providers/Endpoints.h"
#include "providers/OffThread.h"
#include "providers/glm/GLMUsage.h"
#include "providers/Reading.h"

#include <QNetworkAccessManager>

GLMProvider::GLMProvider(QNetworkAccessManager& network, GLMCredentials::Sources sources, UsageArchive archive,
                         const platform::Clock& clock, GLMCredentials::Bases bases)
    : m_network(network)
    , m_sources(std::move(sources))
    , m_bases(std::move(bases))
    , m_pause(std::move(archive), id(), clock)
{
}

QCoro::Task<ProviderSnapshot> GLMProvider::fetch()
{
    m_pause.gate();
    const GLMCredentials::Sources sources = m_sources;
    const GLMCredentials::Bases bases = m_bases;
    auto loading = offThread([sources, bases] { return GLMCredentials::load(sources, bases); });
    const std::optional<GLMCredentials::Credential> credential = (co_await loading).take();
    if (!credential)
        throw UsageProviderError::needsAuth();

    const QByteArray body = co_await requestQuota(*credential);
    GLMUsage::Reading reading;
    try {
        reading = GLMUsage::parse(body);
    } catch (const UsageProviderError& error) {
        // The body's own 429 code: a pause as for an HTTP 429 without a Retry-After.
        if (error.kind() != UsageProviderError::Kind::RateLimited)
            throw;
        throw m_pause.rateLimited(std::nullopt);
    }

    m_pause.clear();
    m_lastKnownPlan = reading.level;
    m_account.set(accountFor(*credential, m_lastKnownPlan));

    co_return goodReading(*this, reading.windows, QStringLiteral("session"));
}

QCoro::Task<QByteArray> GLMProvider::requestQuota(GLMCredentials::Credential credential)
{
    QNetworkRequest request(Endpoints::join(credential.baseURL, QStringLiteral("/api/monitor/usage/quota/limit")));
    request.setRawHeader("Authorization", credential.token.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    qCDebug(Log::usage, "GET %s/api/monitor/usage/quota/limit", qUtf8Printable(credential.baseURL.host()));
    const Http::Answer answer = co_await Http::send(m_network, request, "GET", {}, requestTimeoutMs);
    co_return handleResponse(answer);
}

QByteArray GLMProvider::handleResponse(const Http::Answer& answer)
{
    qCDebug(Log::usage, "quota endpoint answered %d", answer.status);
    if (answer.isSuccess())
        return answer.body;
    throw AnswerFailure::of(answer, m_pause);
}

ProviderAccount GLMProvider::accountFor(const GLMCredentials::Credential& credential, std::optional<QString> plan)
{
    ProviderAccount account;
    account.plan = std::move(plan);
    account.source = credential.source;
    if (credential.region == GLMCredentials::Region::Mainland)
        account.manageURL = QUrl(QStringLiteral("https://") + GLMCredentials::mainlandApiHost + QStringLiteral("/usage"));
    else
        account.manageURL = QUrl(QStringLiteral("https://") + GLMCredentials::internationalDomain
                                 + QStringLiteral("/manage-apikey/apikey-list"));
    return account;
}

std::optional<ProviderAccount> GLMProvider::account()
{
    const GLMCredentials::Sources sources = m_sources;
    const GLMCredentials::Bases bases = m_bases;
    const std::optional<QString> plan = m_lastKnownPlan;
    return m_account.get([sources, bases, plan]() -> std::optional<ProviderAccount> {
        const std::optional<GLMCredentials::Credential> credential = GLMCredentials::load(sources, bases);
        if (!credential)
            return std::nullopt;
        return accountFor(*credential, plan);
    });
}

SignInRoute GLMProvider::signInRoute() const
{
    QString brand = GLMCredentials::internationalDomain;
    brand[0] = brand[0].toUpper();
    return SignInRoute::guidance(QStringLiteral("Usage rides on a ") + brand
                                 + QStringLiteral(" GLM Coding Plan key held by a coding tool — Claude Code's "
                                                  "settings.json, ZCode or OpenCode. Set one up there and the notch "
                                                  "reads it."));
}
