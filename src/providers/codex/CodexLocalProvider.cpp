#include "providers/codex/CodexLocalProvider.h"

#include "providers/AnswerFailure.h"
#include "platform/Clock.h"
#include "providers/DesktopApps.h"
#include "providers/Endpoints.h"
#include "providers/OffThread.h"
#include "providers/codex/CodexCredentials.h"
#include "providers/codex/CodexUsage.h"
#include "usage/CommandLineLocator.h"
#include "providers/Reading.h"

#include <QNetworkAccessManager>

CodexLocalProvider::CodexLocalProvider(QNetworkAccessManager& network, QString authPath, UsageArchive archive,
                                       const platform::Clock& clock, QUrl base, QString home)
    : m_network(network)
    , m_authPath(std::move(authPath))
    , m_clock(clock)
    , m_endpoint(Endpoints::join(base, QStringLiteral("/backend-api/wham/usage")))
    , m_home(std::move(home))
    , m_pause(std::move(archive), id(), clock)
{
}

QCoro::Task<ProviderSnapshot> CodexLocalProvider::fetch()
{
    m_pause.gate();

    const QString authPath = m_authPath;
    const QDateTime now = m_clock.now();
    auto loading = offThread([authPath, now] { return CodexCredentials::load(authPath, now); });
    const CodexCredentials::Credential credential = (co_await loading).take();

    QNetworkRequest request(m_endpoint);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + credential.accessToken.toUtf8());
    request.setRawHeader("ChatGPT-Account-Id", credential.accountID.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Cache-Control", "no-cache, no-store");
    const Http::Answer answer = co_await Http::send(m_network, request, "GET", {}, requestTimeoutMs);
    co_return handleResponse(answer);
}

ProviderSnapshot CodexLocalProvider::handleResponse(const Http::Answer& answer)
{
    const QDateTime now = m_clock.now();
    if (answer.isSuccess()) {
        QList<LimitWindow> windows = CodexUsage::windows(answer.body, now);
        m_pause.clear();
        const QString headline = windows.first().id;
        return goodReading(*this, std::move(windows), headline);
    }
    // A refused login is one that expired: Codex renews it when it next runs.
    if (answer.status == 401 || answer.status == 403)
        throw UsageProviderError::credentialExpired(CodexCredentials::expiredHint);
    throw AnswerFailure::of(answer, m_pause);
}

std::optional<ProviderAccount> CodexLocalProvider::account()
{
    const QString authPath = m_authPath;
    return m_account.get([authPath] { return CodexCredentials::account(authPath); });
}

SignInRoute CodexLocalProvider::signInRoute() const
{
    const std::optional<QString> cli =
        locateCodexCLI(commandLineSearchDirectories(m_home), {});
    if (cli)
        return SignInRoute::background(*cli, {QStringLiteral("login")}, {}, QStringLiteral("Codex"));
    return SignInRoute::openApp(desktopAppID(QStringLiteral("com.openai.codex")), QStringLiteral("Codex"));
}
