#include "providers/glm/GLMCredentials.h"

#include "providers/Endpoints.h"
#include "providers/LocalSources.h"

#include <QJsonObject>

#include <algorithm>

namespace GLMCredentials {
namespace {

using LocalSources::nonEmptyString;

// A key goes into the Authorization header as it is: one with a control character is refused.
std::optional<QString> usableKey(const std::optional<QString>& key)
{
    if (!key || !LocalSources::isHeaderSafe(*key))
        return std::nullopt;
    return key;
}

// The host of a configured base address; none when absent, not a URL or host-less.
std::optional<QString> hostOf(const QJsonValue& value)
{
    const std::optional<QString> text = nonEmptyString(value);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

bool endsWithMainlandDomain(const QString& host)
{
    return host.endsWith(mainlandDomain);
}

} // namespace

Sources Sources::under(const QString& home, const QString& dataHome)
{
    return {home + QStringLiteral("/.claude/settings.json"), home + QStringLiteral("/.zcode/v2/config.json"),
            home + QStringLiteral("/.zcode/v2/credentials.json"), dataHome + QStringLiteral("/opencode/auth.json")};
}

bool isPlatformHost(const QString& host)
{
    return host == internationalApiHost || host.endsWith(QLatin1Char('.') + internationalDomain)
        || host == mainlandApiHost || host.endsWith(QLatin1Char('.') + mainlandDomain);
}

Bases Bases::named()
{
    return {Endpoints::glmInternational(), Endpoints::glmMainland()};
}

Credential credential(const QString& token, bool mainland, const QString& source, const Bases& bases)
{
    Credential result;
    result.token = token;
    result.region = mainland ? Region::Mainland : Region::International;
    result.baseURL = mainland ? bases.mainland : bases.international;
    result.source = source;
    return result;
}

std::optional<Credential> claudeCodeSettings(const QString& path, const Bases& bases)
{
    const std::optional<QJsonObject> root = LocalSources::readJsonObject(path);
    if (!root || !root->value(QLatin1String("env")).isObject())
        return std::nullopt;
    const QJsonObject env = root->value(QLatin1String("env")).toObject();
    std::optional<QString> token = nonEmptyString(env.value(QLatin1String("ANTHROPIC_AUTH_TOKEN")));
    if (!token)
        token = nonEmptyString(env.value(QLatin1String("ANTHROPIC_API_KEY")));
    token = usableKey(token);
    const std::optional<QString> host = hostOf(env.value(QLatin1String("ANTHROPIC_BASE_URL")));
    // A key for any other service never goes to the GLM platform.
    if (!token || !host || !isPlatformHost(*host))
        return std::nullopt;
    return credential(*token, endsWithMainlandDomain(*host), QStringLiteral("Claude Code"), bases);
}

std::optional<Credential> zcodeConfig(const QString& path, const Bases& bases)
{
    const std::optional<QJsonObject> root = LocalSources::readJsonObject(path);
    if (!root || !root->value(QLatin1String("provider")).isObject())
        return std::nullopt;
    const QJsonObject providers = root->value(QLatin1String("provider")).toObject();
    QStringList keys = providers.keys();
    std::sort(keys.begin(), keys.end()); // plain string order
    for (const QString& key : std::as_const(keys)) {
        if (!key.contains(QLatin1String("coding-plan")))
            continue;
        const QJsonValue entryValue = providers.value(key);
        if (!entryValue.isObject())
            continue;
        const QJsonObject entry = entryValue.toObject();
        if (entry.value(QLatin1String("enabled")) == QJsonValue(false))
            continue;
        const QJsonObject options = entry.value(QLatin1String("options")).toObject();
        const std::optional<QString> token = usableKey(nonEmptyString(options.value(QLatin1String("apiKey"))));
        if (!token)
            continue;
        const std::optional<QString> host = hostOf(options.value(QLatin1String("baseURL")));
        // An entry whose own base is another service's: its key stays with that service.
        if (host && !isPlatformHost(*host))
            continue;
        return credential(*token, host && endsWithMainlandDomain(*host), QStringLiteral("ZCode"), bases);
    }
    return std::nullopt;
}

std::optional<Credential> zcodeCredentials(const QString& path, const Bases& bases)
{
    const std::optional<QJsonObject> root = LocalSources::readJsonObject(path);
    if (!root)
        return std::nullopt;
    const std::optional<QString> token = nonEmptyString(root->value(QLatin1String("oauth:zai:access_token")));
    if (!token || token->startsWith(QLatin1String("enc:v1:"))) // held encrypted by ZCode
        return std::nullopt;
    if (!usableKey(token))
        return std::nullopt;
    return credential(*token, false, QStringLiteral("ZCode"), bases);
}

std::optional<Credential> openCodeAuth(const QString& path, const Bases& bases)
{
    const std::optional<QJsonObject> root = LocalSources::readJsonObject(path);
    if (!root)
        return std::nullopt;
    const QString providerKeys[] = {QStringLiteral("zai-coding-plan"), QStringLiteral("zai"), QStringLiteral("z-ai"),
                                    internationalDomain, QStringLiteral("zhipu"), QStringLiteral("zhipuai")};
    for (const QString& providerKey : providerKeys) {
        const QJsonValue value = root->value(providerKey);
        std::optional<QString> token = nonEmptyString(value);
        if (!token && value.isObject())
            token = LocalSources::firstNonEmptyString(
                value.toObject(), {"apiKey", "api_key", "token", "key", "accessToken", "auth_token"});
        token = usableKey(token);
        if (!token)
            continue;
        return credential(*token, providerKey.startsWith(QLatin1String("zhipu")), QStringLiteral("OpenCode"), bases);
    }
    return std::nullopt;
}

std::optional<Credential> load(const Sources& sources, const Bases& bases)
{
    if (auto found = claudeCodeSettings(sources.claudeCodeSettings, bases))
        return found;
    if (auto found = zcodeConfig(sources.zcodeConfig, bases))
        return found;
    if (auto found = zcodeCredentials(sources.zcodeCredentials, bases))
        return found;
    return openCodeAuth(sources.openCodeAuth, bases);
}

} // namespace GLMCredentials
