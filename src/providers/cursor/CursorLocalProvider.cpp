#include "providers/cursor/CursorLocalProvider.h"

#include "providers/AnswerFailure.h"
#include "core/Sqlite.h"
#include "providers/DesktopApps.h"
#include "providers/Endpoints.h"
#include "providers/LocalSources.h"
#include "providers/OffThread.h"
#include "providers/Reading.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QStringDecoder>

namespace {

const QString kValueQuery = QStringLiteral("SELECT value FROM ItemTable WHERE key = ?");

std::optional<QString> firstValue(sqlite3* database, const QString& key)
{
    const QStringList values = queryColumn(database, kValueQuery, key);
    if (values.isEmpty())
        return std::nullopt;
    return values.first();
}

std::optional<double> numberOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

} // namespace

CursorLocalProvider::CursorLocalProvider(QNetworkAccessManager& network, QString databasePath, UsageArchive archive,
                                         const platform::Clock& clock, QUrl base)
    : m_network(network)
    , m_databasePath(std::move(databasePath))
    , m_endpoint(Endpoints::join(base, QStringLiteral("/api/usage-summary")))
    , m_pause(std::move(archive), id(), clock)
{
}

CursorLocalProvider::Session CursorLocalProvider::sessionToken(const QString& databasePath)
{
    if (!QFileInfo::exists(databasePath))
        throw UsageProviderError::needsAuth();
    const SqliteDatabase database = openReadOnlyDatabase(databasePath);
    if (!database)
        throw UsageProviderError::needsAuth();
    const std::optional<QString> token = firstValue(database.get(), QStringLiteral("cursorAuth/accessToken"));
    if (!token || token->isEmpty())
        throw UsageProviderError::needsAuth();
    const std::optional<QString> accountID =
        firstValue(database.get(), QStringLiteral("cursorAuth/stripeMembershipAuthId"));
    if (!accountID || accountID->isEmpty())
        throw UsageProviderError::needsAuth();
    // Both go into the Cookie header: a control character could end the header early.
    if (!LocalSources::isHeaderSafe(*token) || !LocalSources::isHeaderSafe(*accountID))
        throw UsageProviderError::needsAuth();
    return {*accountID, *token};
}

QCoro::Task<ProviderSnapshot> CursorLocalProvider::fetch()
{
    m_pause.gate();
    const QString databasePath = m_databasePath;
    auto reading = offThread([databasePath] { return sessionToken(databasePath); });
    const Session session = (co_await reading).take();

    QNetworkRequest request(m_endpoint);
    request.setRawHeader("Cookie", QByteArrayLiteral("WorkosCursorSessionToken=") + session.accountID.toUtf8()
                                       + QByteArrayLiteral("::") + session.sessionToken.toUtf8());
    request.setRawHeader("Accept", "application/json");
    const Http::Answer answer = co_await Http::send(m_network, request, "GET", {}, requestTimeoutMs);

    if (!answer.isSuccess())
        throw AnswerFailure::of(answer, m_pause);

    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(answer.body);
    if (utf8.hasError())
        text.clear();
    QList<LimitWindow> windows = parseUsageSummary(text);
    m_pause.clear();
    co_return goodReading(*this, std::move(windows), QStringLiteral("included"));
}

QList<LimitWindow> CursorLocalProvider::parseUsageSummary(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw UsageProviderError::notUsage();
    const QJsonObject root = document.object();
    // Without "individualUsage" (renamed, say) the answer is no reading at all.
    if (!root.value(QLatin1String("individualUsage")).isObject())
        throw UsageProviderError::notUsage();

    const std::optional<QDateTime> resetsAt = LocalSources::internetDate(root.value(QLatin1String("billingCycleEnd")));
    const QJsonObject usage = root.value(QLatin1String("individualUsage")).toObject();
    const QJsonObject plan = usage.value(QLatin1String("plan")).toObject();

    QList<LimitWindow> windows;
    const auto add = [&](const char* id, const char* label, double ratio) {
        LimitWindow window;
        window.id = QLatin1String(id);
        window.label = QLatin1String(label);
        window.usedFraction = LocalSources::usedFraction(ratio);
        window.resetsAt = resetsAt;
        windows.append(window);
    };
    if (const std::optional<double> total = numberOf(plan, "totalPercentUsed"))
        add("included", "Included usage", *total / 100.0);
    if (const std::optional<double> api = numberOf(plan, "apiPercentUsed"); api && *api > 0)
        add("api", "API usage", *api / 100.0);
    const QJsonValue onDemandValue = usage.value(QLatin1String("onDemand"));
    if (onDemandValue.isObject()) {
        const QJsonObject onDemand = onDemandValue.toObject();
        const std::optional<double> limit = numberOf(onDemand, "limit");
        const std::optional<double> used = numberOf(onDemand, "used");
        if (onDemand.value(QLatin1String("enabled")) == QJsonValue(true) && limit && *limit > 0 && used)
            add("on_demand", "On demand", *used / *limit);
    }
    if (!windows.isEmpty())
        return windows;

    const QJsonValue membership = root.value(QLatin1String("membershipType"));
    const QString planName = membership.isString() ? membership.toString().trimmed() : QString();
    const bool unlimited = root.value(QLatin1String("isUnlimited")) == QJsonValue(true);
    if (planName.isEmpty())
        throw UsageProviderError::nothingMetered(unlimited ? QStringLiteral("Unlimited on this plan — nothing to meter")
                                                           : QStringLiteral("This plan has nothing for Cursor to meter yet"));
    if (unlimited)
        throw UsageProviderError::nothingMetered(QStringLiteral("Unlimited on the ") + planName
                                                 + QStringLiteral(" plan — nothing to meter"));
    throw UsageProviderError::nothingMetered(QStringLiteral("The ") + planName
                                             + QStringLiteral(" plan has nothing for Cursor to meter yet"));
}

std::optional<ProviderAccount> CursorLocalProvider::account(const QString& databasePath)
{
    const SqliteDatabase database = openReadOnlyDatabase(databasePath);
    if (!database)
        return std::nullopt;
    const std::optional<QString> email = firstValue(database.get(), QStringLiteral("cursorAuth/cachedEmail"));
    if (!email || email->isEmpty())
        return std::nullopt;
    ProviderAccount account;
    account.label = *email;
    account.plan = firstValue(database.get(), QStringLiteral("cursorAuth/stripeMembershipType"));
    account.source = QStringLiteral("Cursor");
    account.manageURL = Endpoints::join(Endpoints::cursorWeb(), QStringLiteral("/dashboard"));
    return account;
}

std::optional<ProviderAccount> CursorLocalProvider::account()
{
    const QString databasePath = m_databasePath;
    return m_account.get([databasePath] { return account(databasePath); });
}

SignInRoute CursorLocalProvider::signInRoute() const
{
    return SignInRoute::openApp(desktopAppID(QStringLiteral("com.todesktop.230313mzl4w4u92")), QStringLiteral("Cursor"));
}
