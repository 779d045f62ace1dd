#include "providers/antigravity/AntigravityProvider.h"

#include "providers/AnswerFailure.h"
#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "providers/DesktopApps.h"
#include "providers/Endpoints.h"
#include "providers/LocalSources.h"
#include "providers/OffThread.h"
#include "providers/antigravity/AntigravityActivity.h"
#include "providers/Reading.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>

#include <cmath>

namespace {

// A member of the cloud answer: absent or null is fine, another JSON type spoils the answer.
struct Reader {
    bool spoiled = false;

    template <typename Test>
    QJsonValue member(const QJsonObject& object, const char* key, Test isRightType)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return QJsonValue(QJsonValue::Undefined);
        if (!isRightType(value))
            spoiled = true;
        return value;
    }
    std::optional<QString> string(const QJsonObject& object, const char* key)
    {
        const QJsonValue value = member(object, key, [](const QJsonValue& v) { return v.isString(); });
        return !spoiled && value.isString() ? std::optional(value.toString()) : std::nullopt;
    }
    std::optional<double> number(const QJsonObject& object, const char* key)
    {
        const QJsonValue value = member(object, key, [](const QJsonValue& v) { return v.isDouble(); });
        return !spoiled && value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
    }
    std::optional<QJsonArray> objects(const QJsonObject& object, const char* key)
    {
        const QJsonValue value = member(object, key, [](const QJsonValue& v) {
            if (!v.isArray())
                return false;
            for (const QJsonValue& item : v.toArray()) {
                if (!item.isObject())
                    return false;
            }
            return true;
        });
        return !spoiled && value.isArray() ? std::optional(value.toArray()) : std::nullopt;
    }
};

struct Bucket {
    std::optional<QString> name, displayName, resetTime;
    std::optional<double> used, limit;
};

std::optional<LimitWindow> bucketWindow(const Bucket& bucket)
{
    if (!bucket.limit || !bucket.used || !std::isfinite(*bucket.limit) || !std::isfinite(*bucket.used))
        return std::nullopt;
    // Up to 150 % of the limit still counts: a quota is sometimes overrun.
    if (!(*bucket.limit > 0) || !(*bucket.used >= 0) || !(*bucket.used <= 1.5 * *bucket.limit))
        return std::nullopt;
    LimitWindow window;
    window.id = bucket.name ? *bucket.name : bucket.displayName ? *bucket.displayName : QStringLiteral("Usage");
    window.label = bucket.displayName ? *bucket.displayName : bucket.name ? *bucket.name : QStringLiteral("Usage");
    window.usedFraction = *bucket.used / *bucket.limit;
    if (bucket.resetTime)
        window.resetsAt = LocalSources::internetDate(*bucket.resetTime);
    return window;
}

} // namespace

AntigravityProvider::AntigravityProvider(QNetworkAccessManager& network, UsageArchive archive,
                                         Environment environment)
    : m_network(network)
    , m_localNetwork(std::make_unique<QNetworkAccessManager>())
    , m_environment(std::move(environment))
    , m_login(std::make_shared<AntigravityLogin>(m_environment.keychain))
    , m_loadCodeAssist(Endpoints::join(m_environment.cloudBase, QStringLiteral("/v1internal:loadCodeAssist")))
    , m_quota(Endpoints::join(m_environment.cloudBase, QStringLiteral("/v1internal:retrieveUserQuotaSummary")))
    , m_pause(std::move(archive), id(), m_environment.clock)
{
}

AntigravityProvider::~AntigravityProvider() = default;

ProviderSnapshot AntigravityProvider::snapshot(Fidelity fidelity, QList<LimitWindow> windows,
                                               std::optional<QString> headline) const
{
    return goodReading(*this, std::move(windows), std::move(headline), fidelity);
}

QCoro::Task<ProviderSnapshot> AntigravityProvider::fetch()
{
    const std::optional<QList<LimitWindow>> bridged = co_await fetchFromBridge();
    if (bridged && !bridged->isEmpty()) {
        m_everBridged = true;
        const bool weekly = std::any_of(bridged->begin(), bridged->end(),
                                        [](const LimitWindow& w) { return w.id == QLatin1String("gemini-weekly"); });
        co_return snapshot(Fidelity::Official, *bridged,
                           weekly ? QStringLiteral("gemini-weekly") : bridged->first().id);
    }
    // The language server answered earlier in this run and is silent now: Antigravity quit.
    if (m_everBridged)
        throw UsageProviderError::credentialExpired(
            QStringLiteral("Antigravity has quit, so its usage can't be read. Open Antigravity to read it again."));
    m_pause.gate();

    const std::shared_ptr<AntigravityLogin> login = m_login;
    const QString home = m_environment.home;
    const QDateTime signInTime = m_environment.clock.now();
    auto reading = offThread([login, home, signInTime] {
        try {
            return login->credentials(signInTime);
        } catch (const UsageProviderError& error) {
            // Antigravity has been used here: its sign-in lapsed rather than never existed.
            if (error.kind() == UsageProviderError::Kind::NeedsAuth && hasHistory(home))
                throw UsageProviderError::credentialExpired(AntigravityCredentials::lapsedHint);
            throw;
        }
    });
    const AntigravityCredentials credentials = (co_await reading).take();
    m_account.set(accountFor(credentials));
    // Antigravity renews its token while it runs: an expired one means it has not run since.
    if (credentials.isExpired(m_environment.clock.now()))
        throw UsageProviderError::credentialExpired(AntigravityCredentials::lapsedHint);

    QNetworkRequest request(m_loadCodeAssist);
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + credentials.accessToken.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("metadata"),
                                                       QJsonObject{{QStringLiteral("pluginType"), QStringLiteral("GEMINI")}}}})
                                .toJson(QJsonDocument::Compact);
    const Http::Answer answer = co_await Http::send(m_network, request, "POST", body, cloudTimeoutMs);
    if (answer.status != 200) {
        // A refused token: the keyring is read again next time, whatever its stamp says.
        if (answer.status == 401)
            m_login->invalidate();
        throw AnswerFailure::of(answer, m_pause);
    }

    const std::optional<QList<LimitWindow>> quota = co_await requestQuota(credentials.accessToken);
    m_pause.clear();
    if (quota && !quota->isEmpty())
        co_return snapshot(Fidelity::Official, *quota, std::nullopt);

    const QString brain = AntigravityActivity::brainIn(home);
    const QDateTime now = m_environment.clock.now();
    auto counting = offThread([brain, now] { return AntigravityActivity::today(brain, now, QTimeZone::systemTimeZone()); });
    const AntigravityActivity activity = (co_await counting).take();
    if (!activity.isAvailable)
        throw UsageProviderError::badResponse(0);
    LimitWindow requests;
    requests.id = QStringLiteral("requests");
    requests.label = QStringLiteral("Requests today · no limit published");
    requests.used = activity.requestsToday;
    co_return snapshot(Fidelity::Derived, {requests}, std::nullopt);
}

QCoro::Task<std::optional<QList<LimitWindow>>> AntigravityProvider::fetchFromBridge()
{
    if (m_bridge) {
        const AntigravityBridge::Endpoint cached = *m_bridge;
        try {
            QList<LimitWindow> windows = co_await AntigravityBridge::quotaSummary(cached.ports, cached.csrfToken,
                                                                                  *m_localNetwork);
            if (!windows.isEmpty())
                co_return windows;
        } catch (...) {
            // Stopped answering: look for the server again.
        }
    }
    const std::shared_ptr<platform::ProcessTable> processes = m_environment.processes;
    const QString folder = AntigravityBridge::descriptorFolderIn(m_environment.home);
    auto discovering = offThread([processes, folder] { return AntigravityBridge::discover(folder, *processes); });
    m_bridge = (co_await discovering).take();
    if (!m_bridge)
        co_return std::nullopt;
    const AntigravityBridge::Endpoint found = *m_bridge;
    try {
        co_return co_await AntigravityBridge::quotaSummary(found.ports, found.csrfToken, *m_localNetwork);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QList<LimitWindow>>> AntigravityProvider::requestQuota(QString accessToken)
{
    QNetworkRequest request(m_quota);
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + accessToken.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const Http::Answer answer = co_await Http::send(m_network, request, "POST", QByteArrayLiteral("{}"), cloudTimeoutMs);
    // A rate limit here pauses the provider as on any of its calls; other failures fall back
    // to the activity count.
    if (answer.status == 429)
        throw AnswerFailure::of(answer, m_pause);
    if (answer.status != 200)
        co_return std::nullopt;
    co_return cloudWindows(answer.body);
}

QList<LimitWindow> AntigravityProvider::cloudWindows(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    Reader reader;
    const QJsonObject root = document.object();
    QList<QJsonObject> bucketObjects;
    for (const QJsonValue& group : reader.objects(root, "quotaGroups").value_or(QJsonArray())) {
        (void)reader.string(group.toObject(), "displayName");
        for (const QJsonValue& bucket : reader.objects(group.toObject(), "buckets").value_or(QJsonArray()))
            bucketObjects.append(bucket.toObject());
    }
    for (const QJsonValue& bucket : reader.objects(root, "buckets").value_or(QJsonArray()))
        bucketObjects.append(bucket.toObject());

    QList<Bucket> buckets;
    for (const QJsonObject& object : bucketObjects) {
        Bucket bucket{reader.string(object, "name"), reader.string(object, "displayName"),
                      reader.string(object, "resetTime"), reader.number(object, "used"), reader.number(object, "limit")};
        buckets.append(bucket);
    }
    if (reader.spoiled)
        return {};
    QList<LimitWindow> windows;
    for (const Bucket& bucket : buckets) {
        if (std::optional<LimitWindow> window = bucketWindow(bucket))
            windows.append(*window);
    }
    return windows;
}

bool AntigravityProvider::hasHistory(const QString& home)
{
    return QFileInfo::exists(home + QStringLiteral("/.gemini/antigravity/conversation_summaries.db"));
}

std::optional<ProviderAccount> AntigravityProvider::accountFor(const AntigravityCredentials& credentials)
{
    ProviderAccount account;
    if (credentials.authMethod == QLatin1String("consumer"))
        account.plan = QStringLiteral("Personal");
    else if (!credentials.authMethod.isEmpty())
        account.plan = credentials.authMethod;
    account.source = QStringLiteral("Antigravity");
    account.manageURL = Endpoints::antigravityWeb();
    return account;
}

std::optional<ProviderAccount> AntigravityProvider::account()
{
    // The read may outlive this provider: it takes the login and the time, nothing borrowed.
    const std::shared_ptr<AntigravityLogin> login = m_login;
    const QDateTime now = m_environment.clock.now();
    return m_account.get([login, now] { return accountFor(login->credentials(now)); });
}

SignInRoute AntigravityProvider::signInRoute() const
{
    return SignInRoute::openApp(desktopAppID(QStringLiteral("com.google.antigravity")), QStringLiteral("Antigravity"));
}

void AntigravityProvider::forgetCredentials()
{
    m_login->invalidate();
}
