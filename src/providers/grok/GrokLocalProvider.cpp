#include "providers/grok/GrokLocalProvider.h"

#include "providers/AnswerFailure.h"
#include "platform/Clock.h"
#include "providers/Endpoints.h"
#include "providers/LocalSources.h"
#include "providers/OffThread.h"
#include "providers/grok/GrokCredentials.h"
#include "usage/CommandLineLocator.h"
#include "providers/Reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QStringDecoder>
#include <QUrlQuery>

GrokLocalProvider::GrokLocalProvider(QNetworkAccessManager& network, QString authPath, UsageArchive archive,
                                     const platform::Clock& clock, QUrl base, QString home)
    : m_network(network)
    , m_authPath(std::move(authPath))
    , m_clock(clock)
    , m_home(std::move(home))
    , m_pause(std::move(archive), id(), clock)
{
    m_creditsURL = Endpoints::join(base, QStringLiteral("/v1/billing"));
    m_creditsURL.setQuery(QStringLiteral("format=credits"));
}

QCoro::Task<ProviderSnapshot> GrokLocalProvider::fetch()
{
    m_pause.gate();
    const QString authPath = m_authPath;
    const QDateTime now = m_clock.now();
    auto loading = offThread([authPath, now] { return GrokCredentials::load(authPath, now); });
    const GrokCredentials credentials = (co_await loading).take();
    if (credentials.expiresAt <= m_clock.now())
        throw UsageProviderError::credentialExpired(GrokCredentials::expiredHint);

    QNetworkRequest request(m_creditsURL);
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + credentials.accessToken.toUtf8());
    request.setRawHeader("X-XAI-Token-Auth", "xai-grok-cli");
    request.setRawHeader("Accept", "application/json");
    const Http::Answer answer = co_await Http::send(m_network, request, "GET", {}, requestTimeoutMs);

    if (!answer.isSuccess())
        throw AnswerFailure::of(answer, m_pause);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(answer.body);
    if (utf8.hasError())
        throw UsageProviderError::notUsage();

    QList<LimitWindow> windows = parseBilling(text);
    m_pause.clear();
    co_return goodReading(*this, std::move(windows), QStringLiteral("credits"));
}

QList<LimitWindow> GrokLocalProvider::parseBilling(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || !document.object().value(QLatin1String("config")).isObject())
        throw UsageProviderError::notUsage();
    const QJsonObject config = document.object().value(QLatin1String("config")).toObject();

    std::optional<QDateTime> periodEnd = GrokCredentials::parseDate(
        config.value(QLatin1String("currentPeriod")).toObject().value(QLatin1String("end")));
    if (!periodEnd)
        periodEnd = GrokCredentials::parseDate(config.value(QLatin1String("billingPeriodEnd")));

    QList<LimitWindow> windows;
    if (const std::optional<double> share = percentFraction(config.value(QLatin1String("creditUsagePercent")))) {
        LimitWindow window;
        window.id = QStringLiteral("credits");
        window.label = firstProductLabel(config).value_or(QStringLiteral("Grok Build"));
        window.usedFraction = LocalSources::usedFraction(*share);
        window.resetsAt = periodEnd;
        windows.append(window);
    } else {
        for (const QJsonValue& item : config.value(QLatin1String("productUsage")).toArray()) {
            const QJsonObject product = item.toObject();
            const std::optional<double> fraction = percentFraction(product.value(QLatin1String("usagePercent")));
            if (!fraction)
                continue;
            const QJsonValue name = product.value(QLatin1String("product"));
            LimitWindow window;
            window.label = name.isString() ? productLabel(name.toString()) : QStringLiteral("Usage");
            window.id = windows.isEmpty() ? QStringLiteral("credits") : name.isString() ? name.toString() : window.label;
            window.usedFraction = LocalSources::usedFraction(*fraction);
            window.resetsAt = periodEnd;
            windows.append(window);
        }
    }
    if (windows.isEmpty())
        throw UsageProviderError::nothingMetered(QStringLiteral("Grok has nothing metered on this account yet"));
    return windows;
}

QString GrokLocalProvider::productLabel(const QString& product)
{
    // Words split at upper-case letters and at "-", "_" and spaces, each begun in upper case:
    // the billing answer names products in either form ("GrokBuild", "grok-build").
    QString label;
    bool wordStart = true;
    for (const QChar c : product) {
        if (c == QLatin1Char('-') || c == QLatin1Char('_') || c.isSpace()) {
            wordStart = true;
            continue;
        }
        if ((wordStart || c.isUpper()) && !label.isEmpty())
            label.append(QLatin1Char(' '));
        label.append(wordStart ? c.toUpper() : c);
        wordStart = false;
    }
    return label.isEmpty() ? product : label;
}

std::optional<QString> GrokLocalProvider::firstProductLabel(const QJsonObject& config)
{
    const QJsonValue products = config.value(QLatin1String("productUsage"));
    if (!products.isArray() || products.toArray().isEmpty())
        return std::nullopt;
    const QJsonValue name = products.toArray().first().toObject().value(QLatin1String("product"));
    if (!name.isString())
        return std::nullopt;
    return productLabel(name.toString());
}

std::optional<double> GrokLocalProvider::percentFraction(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble() / 100.0;
}

std::optional<ProviderAccount> GrokLocalProvider::account(const QString& authPath, const QDateTime& now)
{
    try {
        const GrokCredentials credentials = GrokCredentials::load(authPath, now);
        ProviderAccount account;
        account.label = credentials.email;
        account.source = QStringLiteral("Grok");
        QUrl manage = Endpoints::grokWeb();
        manage.setPath(QStringLiteral("/"));
        manage.setQuery(QStringLiteral("_s=usage"));
        account.manageURL = manage;
        return account;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ProviderAccount> GrokLocalProvider::account()
{
    const QString authPath = m_authPath;
    const QDateTime now = m_clock.now();
    return m_account.get([authPath, now] { return account(authPath, now); });
}

SignInRoute GrokLocalProvider::signInRoute() const
{
    return signInRoute(m_home);
}

SignInRoute GrokLocalProvider::signInRoute(const QString& home)
{
    if (const std::optional<QString> cli = isExecutableFile(QStringLiteral("grok"), commandLineSearchDirectories(home)))
        return SignInRoute::terminal(LocalSources::shellQuoted(*cli) + QStringLiteral(" login"), QStringLiteral("Grok"));
    return SignInRoute::guidance(
        QStringLiteral("Install the Grok CLI and run grok login — it signs in and refreshes the token this reads."));
}
