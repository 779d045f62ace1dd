#include "providers/codex/CodexCredentials.h"

#include "providers/Endpoints.h"
#include "providers/LocalSources.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

namespace CodexCredentials {

std::optional<QJsonObject> tokenClaims(const QString& token)
{
    const QStringList pieces = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    QByteArray payload = pieces.at(1).toLatin1();
    if (payload.size() % 4 == 1) // no padding can make this Base64
        return std::nullopt;
    payload.replace('-', '+').replace('_', '/');
    while (payload.size() % 4 != 0)
        payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

const QString expiredHint = QStringLiteral("Codex's sign-in has expired. Sign in to Codex again to read your usage.");

Credential load(const QString& authPath, const QDateTime& now)
{
    // A file that is there but ours to read no more is no sign-out: say so, and which file.
    const QFileInfo file(authPath);
    if (file.exists() && !file.isReadable())
        throw UsageProviderError::unreadable(QStringLiteral("Tallyvane isn't allowed to read ") + authPath
                                             + QStringLiteral(" (permission denied). Let your user read it, e.g. chmod "
                                                              "u+r on the file, then retry."));
    const std::optional<QJsonObject> root = LocalSources::readJsonObject(authPath);
    if (!root || !root->value(QLatin1String("tokens")).isObject())
        throw UsageProviderError::needsAuth();
    const QJsonObject tokens = root->value(QLatin1String("tokens")).toObject();
    const QJsonValue access = tokens.value(QLatin1String("access_token"));
    const QJsonValue account = tokens.value(QLatin1String("account_id"));
    if (!access.isString() || !account.isString())
        throw UsageProviderError::needsAuth();
    Credential credential{access.toString(), account.toString()};
    if (credential.accessToken.trimmed().isEmpty() || credential.accountID.trimmed().isEmpty())
        throw UsageProviderError::needsAuth();
    // Both go into request headers: a control character could end the header early.
    if (!LocalSources::isHeaderSafe(credential.accessToken) || !LocalSources::isHeaderSafe(credential.accountID))
        throw UsageProviderError::needsAuth();
    if (const std::optional<QJsonObject> claims = tokenClaims(credential.accessToken)) {
        const QJsonValue exp = claims->value(QLatin1String("exp"));
        if (exp.isDouble() && double(now.toMSecsSinceEpoch()) / 1000.0 >= exp.toDouble())
            throw UsageProviderError::credentialExpired(expiredHint);
    }
    return credential;
}

std::optional<ProviderAccount> account(const QString& authPath)
{
    const std::optional<QJsonObject> root = LocalSources::readJsonObject(authPath);
    if (!root)
        return std::nullopt;
    const QJsonValue tokens = root->value(QLatin1String("tokens"));
    if (!tokens.isObject())
        return std::nullopt;
    // The access token is the sign-in: with it the account is read, whether or not the
    // identity token that names it is there too.
    const QJsonValue accessToken = tokens.toObject().value(QLatin1String("access_token"));
    if (!accessToken.isString() || accessToken.toString().isEmpty())
        return std::nullopt;
    ProviderAccount account;
    const QJsonValue idToken = tokens.toObject().value(QLatin1String("id_token"));
    if (const std::optional<QJsonObject> claims = idToken.isString() ? tokenClaims(idToken.toString()) : std::nullopt) {
        const QJsonValue email = claims->value(QLatin1String("email"));
        if (email.isString())
            account.label = email.toString();
        const QJsonValue plan =
            claims->value(QLatin1String(openAIAuthClaim)).toObject().value(QLatin1String("chatgpt_plan_type"));
        if (plan.isString())
            account.plan = plan.toString();
    }
    account.source = QStringLiteral("Codex");
    QUrl manage = Endpoints::chatGptWeb();
    manage.setPath(QStringLiteral("/"));
    manage.setFragment(QStringLiteral("settings/Account"));
    account.manageURL = manage;
    return account;
}

} // namespace CodexCredentials
