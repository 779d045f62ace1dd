#include "providers/claude/ClaudeCredentials.h"

#include "providers/Http.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

const QString kOAuth = QStringLiteral("claudeAiOauth");

std::optional<QString> optionalString(const QJsonObject& object, const QString& key, bool& typeError)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        typeError = true;
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

std::optional<ClaudeCredentials> ClaudeCredentials::decode(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue oauthValue = root.value(kOAuth);
    if (!oauthValue.isObject())
        return std::nullopt;
    const QJsonObject oauth = oauthValue.toObject();

    const QJsonValue access = oauth.value(QStringLiteral("accessToken"));
    const QJsonValue expires = oauth.value(QStringLiteral("expiresAt"));
    if (!access.isString() || !expires.isDouble())
        return std::nullopt;
    const double expiresMs = expires.toDouble();
    if (!std::isfinite(expiresMs))
        return std::nullopt;

    bool typeError = false;
    ClaudeCredentials credentials;
    credentials.accessToken = access.toString();
    credentials.subscriptionType = optionalString(oauth, QStringLiteral("subscriptionType"), typeError);
    credentials.refreshToken = optionalString(oauth, QStringLiteral("refreshToken"), typeError);
    if (typeError)
        return std::nullopt;
    if (!Http::isSafeHeaderValue(credentials.accessToken.toUtf8()))
        return std::nullopt;
    // Whole milliseconds: a fraction of a millisecond does not matter to an expiry.
    credentials.expiresAt = QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(expiresMs)), Qt::UTC);
    if (!credentials.expiresAt.isValid())
        return std::nullopt;
    credentials.raw = root;
    return credentials;
}

ClaudeCredentials ClaudeCredentials::keychainJSON(const QString& newAccessToken, const QString& newRefreshToken,
                                                  const QDateTime& newExpiresAt) const
{
    QJsonObject base = raw.value_or(QJsonObject{{kOAuth, QJsonObject{}}});
    const QJsonValue innerValue = base.value(kOAuth);
    QJsonObject inner = innerValue.isObject() ? innerValue.toObject() : QJsonObject{};
    inner.insert(QStringLiteral("accessToken"), newAccessToken);
    inner.insert(QStringLiteral("refreshToken"), newRefreshToken);
    inner.insert(QStringLiteral("expiresAt"), QJsonValue(qint64(newExpiresAt.toMSecsSinceEpoch())));
    base.insert(kOAuth, inner);

    ClaudeCredentials renewed;
    renewed.accessToken = newAccessToken;
    renewed.expiresAt = newExpiresAt;
    renewed.subscriptionType = subscriptionType;
    renewed.refreshToken = newRefreshToken;
    renewed.raw = base;
    return renewed;
}

std::optional<QByteArray> ClaudeCredentials::serialized() const
{
    if (!raw)
        return std::nullopt;
    return QJsonDocument(*raw).toJson(QJsonDocument::Compact);
}
