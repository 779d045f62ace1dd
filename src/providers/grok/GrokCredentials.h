#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The Grok CLI's sign-in, read afresh from its ".grok/auth.json" on every use (read-only,
// never cached). Safe on any thread; nothing is logged.
struct GrokCredentials {
    QString accessToken;
    QDateTime expiresAt; // 30 days from the read when the entry gives no readable expiry
    std::optional<QString> email;

    // The xAI sign-in issuer the CLI's entries are made by.
    static const QString issuer;
    // What to do when the sign-in has expired.
    static const QString expiredHint;
    static constexpr qint64 assumedLifetimeSeconds = 2'592'000;

    // Throws UsageProviderError::needsAuth when the file is missing, unreadable, over 4 MiB,
    // not a JSON object, holds no entry of the issuer, or the entry's "key" is not a
    // non-empty string without control characters.
    static GrokCredentials load(const QString& authPath, const QDateTime& now);
    // The first issuer entry (in key order) that has not expired, else the first one; none
    // when the file has no issuer entry.
    static std::optional<QJsonObject> pickEntry(const QJsonObject& root, const QDateTime& now);
    // An RFC 3339 date-time string, with or without fractional seconds; none otherwise.
    static std::optional<QDateTime> parseDate(const QJsonValue& value);
};
