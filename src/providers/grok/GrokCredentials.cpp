#include "providers/grok/GrokCredentials.h"

#include "providers/LocalSources.h"
#include "usage/UsageProviderError.h"

const QString GrokCredentials::issuer = QStringLiteral("https://auth.x.ai");
const QString GrokCredentials::expiredHint =
    QStringLiteral("The Grok CLI's sign-in has expired. Run grok login to read your usage again.");

std::optional<QDateTime> GrokCredentials::parseDate(const QJsonValue& value)
{
    return LocalSources::internetDate(value);
}

std::optional<QJsonObject> GrokCredentials::pickEntry(const QJsonObject& root, const QDateTime& now)
{
    std::optional<QJsonObject> first;
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject entry = it.value().toObject();
        const QJsonValue entryIssuer = entry.value(QLatin1String("oidc_issuer"));
        if (!it.key().startsWith(issuer) && !(entryIssuer.isString() && entryIssuer.toString() == issuer))
            continue;
        const std::optional<QDateTime> expiry = parseDate(entry.value(QLatin1String("expires_at")));
        if (!expiry || *expiry > now)
            return entry;
        if (!first)
            first = entry;
    }
    return first;
}

GrokCredentials GrokCredentials::load(const QString& authPath, const QDateTime& now)
{
    const std::optional<QJsonObject> root = LocalSources::readJsonObject(authPath);
    if (!root)
        throw UsageProviderError::needsAuth();
    const std::optional<QJsonObject> entry = pickEntry(*root, now);
    if (!entry)
        throw UsageProviderError::needsAuth();
    const std::optional<QString> key = LocalSources::nonEmptyString(entry->value(QLatin1String("key")));
    // The key goes into the Authorization header: a control character could end it early.
    if (!key || !LocalSources::isHeaderSafe(*key))
        throw UsageProviderError::needsAuth();
    GrokCredentials credentials;
    credentials.accessToken = *key;
    credentials.expiresAt = parseDate(entry->value(QLatin1String("expires_at")))
                                .value_or(now.addSecs(assumedLifetimeSeconds));
    const QJsonValue email = entry->value(QLatin1String("email"));
    if (email.isString())
        credentials.email = email.toString();
    return credentials;
}
