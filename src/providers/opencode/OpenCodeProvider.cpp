#include "providers/opencode/OpenCodeProvider.h"

#include "providers/AnswerFailure.h"
#include "core/Log.h"
#include "platform/Clock.h"
#include "providers/Endpoints.h"
#include "providers/LocalSources.h"
#include "providers/OffThread.h"
#include "usage/CommandLineLocator.h"
#include "providers/Reading.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QStringDecoder>

namespace {

std::optional<ProviderAccount> accountWithKey(bool hasKey)
{
    if (!hasKey)
        return std::nullopt;
    ProviderAccount account;
    account.plan = QStringLiteral("Go");
    account.source = QStringLiteral("OpenCode");
    account.manageURL = Endpoints::openCodeWeb();
    return account;
}

} // namespace

OpenCodeProvider::OpenCodeProvider(QNetworkAccessManager& network, QString keyPath, UsageArchive archive,
                                   const platform::Clock& clock, QUrl base, QString home)
    : m_network(network)
    , m_keyPath(std::move(keyPath))
    , m_endpoint(Endpoints::join(base, QStringLiteral("/zen/go/v1/usage")))
    , m_home(std::move(home))
    , m_pause(std::move(archive), id(), clock)
{
}

std::optional<QString> OpenCodeProvider::apiKey(const QString& keyPath)
{
    const std::optional<QJsonObject> root = LocalSources::readJsonObject(keyPath);
    if (!root)
        return std::nullopt;
    const QJsonValue entry = root->value(QLatin1String("opencode-go"));
    std::optional<QString> key = LocalSources::nonEmptyString(entry);
    if (!key && entry.isObject())
        key = LocalSources::firstNonEmptyString(entry.toObject(), {"key", "apiKey", "api_key", "token", "accessToken"});
    // The key goes into the Authorization header: a control character could end it early.
    if (key && !LocalSources::isHeaderSafe(*key))
        return std::nullopt;
    return key;
}

QCoro::Task<ProviderSnapshot> OpenCodeProvider::fetch()
{
    m_pause.gate();
    const QString keyPath = m_keyPath;
    auto reading = offThread([keyPath] { return apiKey(keyPath); });
    const std::optional<QString> key = (co_await reading).take();
    m_account.set(accountWithKey(key.has_value()));
    if (!key)
        throw UsageProviderError::needsAuth();

    QNetworkRequest request(m_endpoint);
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + key->toUtf8());
    request.setRawHeader("Accept", "application/json");
    qCDebug(Log::usage, "GET %s/zen/go/v1/usage", qUtf8Printable(m_endpoint.host()));
    const Http::Answer answer = co_await Http::send(m_network, request, "GET", {}, requestTimeoutMs);
    const QByteArray body = handleResponse(answer);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        throw UsageProviderError::notUsage();
    const QList<LimitWindow> windows = parseUsage(text);

    m_pause.clear();
    co_return goodReading(*this, windows, QStringLiteral("rolling"));
}

QByteArray OpenCodeProvider::handleResponse(const Http::Answer& answer)
{
    qCDebug(Log::usage, "go usage endpoint answered %d", answer.status);
    if (answer.isSuccess())
        return answer.body;
    // A key the service knows, without a Go subscription.
    if (answer.status == 403)
        throw UsageProviderError::nothingMetered(QStringLiteral("No OpenCode Go subscription on this key"));
    throw AnswerFailure::of(answer, m_pause);
}

QList<LimitWindow> OpenCodeProvider::parseUsage(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || !document.object().value(QLatin1String("usage")).isObject())
        throw UsageProviderError::notUsage();
    const QJsonObject usage = document.object().value(QLatin1String("usage")).toObject();
    const struct {
        const char* key;
        const char* label;
    } kinds[] = {{"rolling", "5h limit"}, {"weekly", "Weekly limit"}, {"monthly", "Monthly limit"}};
    QList<LimitWindow> windows;
    for (const auto& kind : kinds) {
        const QJsonObject entry = usage.value(QLatin1String(kind.key)).toObject();
        const QJsonValue percent = entry.value(QLatin1String("percent"));
        if (!percent.isDouble())
            continue;
        LimitWindow window;
        window.id = QLatin1String(kind.key);
        window.label = QLatin1String(kind.label);
        window.usedFraction = LocalSources::usedFraction(percent.toDouble() / 100.0);
        window.resetsAt = LocalSources::internetDate(entry.value(QLatin1String("resetsAt")));
        windows.append(window);
    }
    if (windows.isEmpty())
        throw UsageProviderError::notUsage();
    return windows;
}

std::optional<ProviderAccount> OpenCodeProvider::account()
{
    const QString keyPath = m_keyPath;
    return m_account.get([keyPath] { return accountWithKey(apiKey(keyPath).has_value()); });
}

SignInRoute OpenCodeProvider::signInRoute() const
{
    return signInRoute(m_home);
}

SignInRoute OpenCodeProvider::signInRoute(const QString& home)
{
    if (const std::optional<QString> cli = isExecutableFile(QStringLiteral("opencode"), commandLineSearchDirectories(home)))
        return SignInRoute::terminal(LocalSources::shellQuoted(*cli) + QStringLiteral(" auth login"),
                                     QStringLiteral("OpenCode"));
    return SignInRoute::guidance(QStringLiteral("Usage rides on the opencode-go key OpenCode stores on sign-in — "
                                                "install OpenCode, connect Go with `opencode auth login`, and the "
                                                "notch reads it."));
}
