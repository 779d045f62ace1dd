#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The OAuth login Claude Code keeps (in ".credentials.json" of its configuration folder,
// and in our own mirror item): {"claudeAiOauth": {"accessToken", "expiresAt" (ms since
// 1970), "subscriptionType"?, "refreshToken"?, ...}, ...}. raw keeps the whole object so
// that a later write keeps every key this program does not know.
struct ClaudeCredentials {
    QString accessToken;
    QDateTime expiresAt;
    std::optional<QString> subscriptionType;
    std::optional<QString> refreshToken;
    std::optional<QJsonObject> raw;

    // Expired at or after expiresAt.
    bool isExpired(const QDateTime& now) const { return expiresAt <= now; }

    // None when a required key is missing or of the wrong type, or when the access token
    // holds a control character (it becomes a header value).
    static std::optional<ClaudeCredentials> decode(const QByteArray& data);

    // The renewed credential: these three values, the plan kept, and raw with exactly
    // "accessToken", "refreshToken" and "expiresAt" of "claudeAiOauth" replaced.
    ClaudeCredentials keychainJSON(const QString& newAccessToken, const QString& newRefreshToken,
                                   const QDateTime& newExpiresAt) const;

    // raw as compact JSON; none without raw.
    std::optional<QByteArray> serialized() const;

    bool operator==(const ClaudeCredentials& other) const = default;
};
