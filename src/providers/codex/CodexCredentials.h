#pragma once

#include "usage/UsageProvider.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The ChatGPT sign-in the Codex command-line tool keeps in ".codex/auth.json": read afresh
// on every call, never written, never renewed here. Safe on any thread; nothing is logged.
namespace CodexCredentials {

struct Credential {
    QString accessToken; // exactly as stored
    QString accountID;   // exactly as stored
};

// The access token and account id. Throws UsageProviderError::needsAuth when the file is
// missing, not a regular file, over 4 MiB, not the expected JSON, a value is blank or holds
// a control character; unreadable (naming the file) when it is there but may not be read;
// credentialExpired (with expiredHint) when the access token's "exp" is at or before now.
Credential load(const QString& authPath, const QDateTime& now);

// What to do when the sign-in has expired.
extern const QString expiredHint;

// The signed-in account: there while the file holds an access token, with the e-mail and
// ChatGPT plan of the id token when it has a readable one; none without an access token.
std::optional<ProviderAccount> account(const QString& authPath);

// The payload of a JSON Web Token (not verified); none when it is not one.
std::optional<QJsonObject> tokenClaims(const QString& token);

// The id token claim that holds the ChatGPT plan.
inline constexpr const char* openAIAuthClaim = "https://api.openai.com/auth";

} // namespace CodexCredentials
