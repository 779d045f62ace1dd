#pragma once

#include "providers/claude/ClaudeCredentials.h"

#include <QCoroTask>
#include <QUrl>

class QNetworkAccessManager;

// The one network exchange of a Claude Code login renewal: the refresh-token grant sent to
// Claude's OAuth token endpoint, its answer turned into the renewed credentials.
namespace ClaudeTokenRefresh {

// Claude Code's OAuth client id.
inline constexpr const char* clientID = "3f7a18c2-6b0d-4e95-a2c4-7d31e08b5f16";
// The longest lifetime a renewed token may claim; a longer "expires_in" is a bad answer.
inline constexpr double maximumLifetimeSeconds = 366.0 * 24 * 3600;
inline constexpr int timeoutMs = 15'000;

// The token endpoint below the OAuth base URL ("/v1/oauth/token").
QUrl tokenEndpoint(const QUrl& oauthBase);

// Renews an expired login. now is when the new expiry is counted from.
// Throws UsageProviderError credentialExpired (no refresh token; nothing sent), needsAuth
// (400, 401), badResponse(status) (any other non-2xx, 0 for a non-HTTP answer);
// NetworkError for a transport failure; DecodingError for a 2xx body that is not a token
// answer, including a missing, non-positive or absurd "expires_in" value and an access
// token holding control characters. Never logs a token or a body.
QCoro::Task<ClaudeCredentials> refresh(ClaudeCredentials credentials, QNetworkAccessManager& network,
                                       QUrl endpoint, QDateTime now);

// The request body, compact JSON.
QByteArray requestBody(const QString& refreshToken);
// Turns a 2xx body into the renewed credentials (throws DecodingError).
ClaudeCredentials renewed(const ClaudeCredentials& old, const QByteArray& body, const QDateTime& now);

} // namespace ClaudeTokenRefresh
