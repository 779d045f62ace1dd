#include "providers/antigravity/AntigravityCredentials.h"

#include "core/KeychainItem.h"
#include "core/Log.h"
#include "platform/Keychain.h"
#include "providers/KeychainFailure.h"
#include "providers/LocalSources.h"
#include "usage/UsageProviderError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

const QString AntigravityCredentials::service = QStringLiteral("gemini");
const QString AntigravityCredentials::account = QStringLiteral("antigravity");
const QByteArray AntigravityCredentials::base64Prefix = QByteArrayLiteral("go-keyring-base64:");
const QString AntigravityCredentials::noKeyringHint =
    QStringLiteral("No keyring service is running, and Antigravity keeps its sign-in there. Start your desktop's "
                   "keyring (the Secret Service, such as GNOME Keyring or KWallet), then open Antigravity.");
const QString AntigravityCredentials::lapsedHint =
    QStringLiteral("Antigravity's sign-in has lapsed. Open Antigravity and sign in to read your usage again.");

namespace {

// Standard Base64, padded to a multiple of four; any other character refuses the whole.
std::optional<QByteArray> strictBase64(const QByteArray& text)
{
    if (text.isEmpty() || text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<AntigravityCredentials> fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject stored = document.object();
    const QJsonValue method = stored.value(QLatin1String("auth_method"));
    const QJsonValue token = stored.value(QLatin1String("token"));
    if (!method.isString() || !token.isObject())
        return std::nullopt;
    const QJsonValue accessToken = token.toObject().value(QLatin1String("access_token"));
    const QJsonValue expiry = token.toObject().value(QLatin1String("expiry"));
    if (!accessToken.isString() || !expiry.isString())
        return std::nullopt;
    // A token that could not go into a header is no sign-in we can use.
    if (!LocalSources::isHeaderSafe(accessToken.toString()))
        return std::nullopt;
    const std::optional<QDateTime> expiresAt = LocalSources::internetDate(expiry.toString());
    if (!expiresAt)
        return std::nullopt;
    return AntigravityCredentials{accessToken.toString(), *expiresAt, method.toString()};
}

} // namespace

std::optional<AntigravityCredentials> AntigravityCredentials::decode(const QByteArray& value)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(value);
    if (utf8.hasError())
        return std::nullopt;
    if (value.startsWith(base64Prefix)) {
        const std::optional<QByteArray> json = strictBase64(value.mid(base64Prefix.size()));
        return json ? fromJson(*json) : std::nullopt;
    }
    // Without the prefix: Base64 as on other systems, or the JSON itself, which is how the
    // keyring library stores it in the Secret Service. A JSON object never reads as Base64.
    if (const std::optional<QByteArray> json = strictBase64(value))
        return fromJson(*json);
    return fromJson(value);
}

std::optional<QDateTime> AntigravityCredentials::stamp(platform::Keychain& keychain)
{
    const std::optional<KeychainItem::Match> match = KeychainItem::newestMatch(keychain, service, account);
    return match ? match->modifiedAt : std::nullopt;
}

AntigravityCredentials AntigravityCredentials::read(platform::Keychain& keychain, std::atomic<int>* lastLogged)
{
    using Status = platform::Keychain::Status;
    const platform::Keychain::Result<platform::Keychain::Secret> item = keychain.readNewest(service, account, true);
    const int previous = lastLogged ? lastLogged->exchange(int(item.status)) : -1;
    if (!item.ok()) {
        if (previous != int(item.status)) {
            // No item or a refusal is the person's state; an unreachable or failing keyring is not.
            const QString why = platform::Keychain::describe(item.status);
            if (item.status == Status::NotFound || item.status == Status::AccessDenied)
                qCInfo(Log::usage, "Antigravity keyring read failed: %s", qUtf8Printable(why));
            else
                qCWarning(Log::usage, "Antigravity keyring read failed: %s", qUtf8Printable(why));
        }
        throw keychainFailure(item.status, noKeyringHint);
    }
    const std::optional<AntigravityCredentials> credentials = decode(item.value.secret);
    if (!credentials)
        throw UsageProviderError::needsAuth();
    return *credentials;
}

AntigravityLogin::AntigravityLogin(std::shared_ptr<platform::Keychain> keychain)
    : m_keychain(std::move(keychain))
    , m_cache([](const AntigravityCredentials& c, const QDateTime& now) { return c.isExpired(now); }, 300, 300)
{
}

AntigravityCredentials AntigravityLogin::credentials(const QDateTime& now)
{
    platform::Keychain& keychain = *m_keychain;
    std::optional<QDateTime> refused;
    {
        QMutexLocker lock(&m_mutex);
        refused = m_refusedStamp;
    }
    std::optional<QDateTime> current;
    if (refused) {
        // The person said no: ask again only once the item changed (never prompts).
        current = AntigravityCredentials::stamp(keychain);
        if (current == refused)
            throw UsageProviderError::accessDenied();
        QMutexLocker lock(&m_mutex);
        m_refusedStamp.reset();
        m_cache.invalidate();
    }
    std::atomic<int>* lastLogged = &m_lastLogged;
    try {
        return m_cache.value(now, [&keychain] { return AntigravityCredentials::stamp(keychain); },
                             [&keychain, lastLogged] { return AntigravityCredentials::read(keychain, lastLogged); });
    } catch (const UsageProviderError& error) {
        if (error.kind() == UsageProviderError::Kind::AccessDenied) {
            if (const std::optional<QDateTime> stamp = AntigravityCredentials::stamp(keychain)) {
                QMutexLocker lock(&m_mutex);
                m_refusedStamp = stamp;
            }
        }
        throw;
    }
}

void AntigravityLogin::invalidate()
{
    {
        QMutexLocker lock(&m_mutex);
        m_refusedStamp.reset();
    }
    m_cache.invalidate();
}
