#include "providers/claude/ClaudeTokenRefresh.h"

#include "core/ErrorCode.h"
#include "core/Log.h"
#include "providers/Endpoints.h"
#include "providers/Http.h"
#include "usage/UsageProviderError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <cmath>

namespace ClaudeTokenRefresh {

QUrl tokenEndpoint(const QUrl& oauthBase)
{
    return Endpoints::join(oauthBase, QStringLiteral("/v1/oauth/token"));
}

QByteArray requestBody(const QString& refreshToken)
{
    const QJsonObject body{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("client_id"), QString::fromLatin1(clientID)},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

ClaudeCredentials renewed(const ClaudeCredentials& old, const QByteArray& body, const QDateTime& now)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw DecodingError(QStringLiteral("token answer is not a JSON object"));
    const QJsonObject object = document.object();

    const QJsonValue access = object.value(QStringLiteral("access_token"));
    if (!access.isString())
        throw DecodingError(QStringLiteral("missing or mistyped access_token"));
    if (!Http::isSafeHeaderValue(access.toString().toUtf8()))
        throw DecodingError(QStringLiteral("access_token holds control characters"));

    std::optional<QString> refreshToken = old.refreshToken;
    const QJsonValue refreshValue = object.value(QStringLiteral("refresh_token"));
    if (!refreshValue.isUndefined() && !refreshValue.isNull()) {
        if (!refreshValue.isString())
            throw DecodingError(QStringLiteral("mistyped refresh_token"));
        refreshToken = refreshValue.toString();
    }

    double lifetime = 3600;
    const QJsonValue expiresIn = object.value(QStringLiteral("expires_in"));
    if (!expiresIn.isUndefined() && !expiresIn.isNull()) {
        if (!expiresIn.isDouble())
            throw DecodingError(QStringLiteral("mistyped expires_in"));
        lifetime = expiresIn.toDouble();
        // A token that expires at once, in the past or centuries ahead is no answer.
        if (!std::isfinite(lifetime) || lifetime <= 0 || lifetime > maximumLifetimeSeconds)
            throw DecodingError(QStringLiteral("expires_in out of range"));
    }
    const QDateTime expiresAt = now.addMSecs(qint64(lifetime * 1000));
    return old.keychainJSON(access.toString(), refreshToken.value_or(QString()), expiresAt);
}

QCoro::Task<ClaudeCredentials> refresh(ClaudeCredentials credentials, QNetworkAccessManager& network,
                                       QUrl endpoint, QDateTime now)
{
    if (!credentials.refreshToken || credentials.refreshToken->isEmpty())
        throw UsageProviderError::credentialExpired();

    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const Http::Answer answer =
        co_await Http::send(network, request, "POST", requestBody(*credentials.refreshToken), timeoutMs);

    if (answer.isSuccess())
        co_return renewed(credentials, answer.body, now);

    qCWarning(Log::usage, "token refresh answered %d", answer.status);
    if (answer.status == 400 || answer.status == 401)
        throw UsageProviderError::needsAuth();
    throw UsageProviderError::badResponse(answer.status);
}

} // namespace ClaudeTokenRefresh
