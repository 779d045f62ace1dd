#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <optional>

// Claude Code's stored login as JSON, with an unknown key at each level.
inline QByteArray claudeLoginJson(const QString& accessToken, const QDateTime& expiresAt,
                                  const std::optional<QString>& refreshToken = QStringLiteral("rt-1"),
                                  const QString& plan = QStringLiteral("max"))
{
    QJsonObject oauth{{"accessToken", accessToken},
                      {"expiresAt", qint64(expiresAt.toMSecsSinceEpoch())},
                      {"subscriptionType", plan},
                      {"scopes", QJsonArray{"user:inference", "user:profile"}}};
    if (refreshToken)
        oauth.insert("refreshToken", *refreshToken);
    const QJsonObject root{{"claudeAiOauth", oauth}, {"mcpOAuth", QJsonObject{{"server", "kept"}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

inline QJsonObject jsonObject(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}
