#include "providers/antigravity/AntigravityBridge.h"

#include "core/BoundedFile.h"
#include "platform/ProcessTable.h"
#include "providers/Http.h"
#include "providers/LocalSources.h"
#include "usage/UsageProviderError.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace AntigravityBridge {
namespace {

// A member read the way the descriptor and answer formats need it: absent (or null) is
// fine, a value of another JSON type spoils the whole record.
struct Field {
    bool spoiled = false;

    std::optional<QString> string(const QJsonObject& object, const char* key)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            spoiled = true;
            return std::nullopt;
        }
        return value.toString();
    }

    std::optional<double> number(const QJsonObject& object, const char* key)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isDouble() || !std::isfinite(value.toDouble())) {
            spoiled = true;
            return std::nullopt;
        }
        return value.toDouble();
    }

    // A whole number within [low, high].
    std::optional<qint64> integer(const QJsonObject& object, const char* key, double low, double high)
    {
        const std::optional<double> value = number(object, key);
        if (!value)
            return std::nullopt;
        if (std::trunc(*value) != *value || *value < low || *value > high) {
            spoiled = true;
            return std::nullopt;
        }
        return qint64(*value);
    }

    std::optional<QJsonArray> array(const QJsonObject& object, const char* key)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isArray()) {
            spoiled = true;
            return std::nullopt;
        }
        return value.toArray();
    }

    std::optional<QJsonObject> object(const QJsonObject& parent, const char* key)
    {
        const QJsonValue value = parent.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isObject()) {
            spoiled = true;
            return std::nullopt;
        }
        return value.toObject();
    }
};

std::optional<QJsonObject> jsonObject(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

constexpr double int32Low = double(std::numeric_limits<qint32>::min());
constexpr double int32High = double(std::numeric_limits<qint32>::max());

// One descriptor file: its endpoint, or none when it is unusable.
std::optional<Endpoint> describedEndpoint(const QString& path, platform::ProcessTable& processes)
{
    QByteArray bytes;
    try {
        bytes = BoundedFile::read(path, descriptorLimit);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::optional<QJsonObject> object = jsonObject(bytes);
    if (!object)
        return std::nullopt;
    Field field;
    const std::optional<qint64> pid = field.integer(*object, "pid", int32Low, int32High);
    const std::optional<qint64> httpsPort = field.integer(*object, "httpsPort", int32Low, int32High);
    (void)field.integer(*object, "httpPort", int32Low, int32High);
    const std::optional<QString> token = field.string(*object, "csrfToken");
    if (field.spoiled || !pid || !token)
        return std::nullopt;
    if (token->isEmpty() || !LocalSources::isHeaderSafe(*token))
        return std::nullopt;
    if (!processes.isOwnProcess(pid_t(*pid)))
        return std::nullopt;
    if (!httpsPort || *httpsPort < 1 || *httpsPort > 65535)
        return std::nullopt;
    // The port must be one our own user listens on: the token is never offered to a
    // listener of another user that took the port of a server that went away.
    if (!processes.ownsListeningPort(quint16(*httpsPort)))
        return std::nullopt;
    return Endpoint{{quint16(*httpsPort)}, *token};
}

QString windowLabel(const QString& window)
{
    const QString w = window.toLower();
    if (w == QLatin1String("5h"))
        return QStringLiteral("5-hour");
    if (w == QLatin1String("weekly"))
        return QStringLiteral("Weekly");
    if (w == QLatin1String("daily"))
        return QStringLiteral("Daily");
    return w;
}

QString groupTitle(const QString& name)
{
    QString title = name;
    title.remove(QStringLiteral(" models"), Qt::CaseInsensitive);
    title.replace(QStringLiteral(" and "), QStringLiteral(" & "));
    return title;
}

} // namespace

QString descriptorFolderIn(const QString& home)
{
    return home + QStringLiteral("/.gemini/antigravity/daemon");
}

std::optional<Endpoint> discover(const QString& descriptorFolder, platform::ProcessTable& processes)
{
    if (std::optional<Endpoint> described = descriptorEndpoint(descriptorFolder, processes))
        return described;
    return processEndpoint(processes);
}

std::optional<Endpoint> descriptorEndpoint(const QString& folder, platform::ProcessTable& processes)
{
    QDir directory(folder);
    const QFileInfoList entries = directory.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QList<QPair<QDateTime, QString>> descriptors;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(QLatin1String("hub_")) || entry.suffix() != QLatin1String("json"))
            continue;
        const QDateTime modified = entry.lastModified().toUTC();
        descriptors.append({modified.isValid() ? modified : distantPast(), entry.absoluteFilePath()});
    }
    std::stable_sort(descriptors.begin(), descriptors.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [modified, path] : descriptors) {
        if (std::optional<Endpoint> endpoint = describedEndpoint(path, processes))
            return endpoint;
    }
    return std::nullopt;
}

std::optional<Endpoint> processEndpoint(platform::ProcessTable& processes)
{
    for (const platform::ProcessTable::Process& process : processes.ownProcesses()) {
        const QString line = process.arguments.join(QLatin1Char(' '));
        if (!line.contains(QLatin1String("language_server")) || !line.contains(QLatin1String("--csrf_token")))
            continue;
        // Only the first server process is asked about.
        const std::optional<QString> token = flagValue(QStringLiteral("--csrf_token"), process.arguments);
        if (!token || !LocalSources::isHeaderSafe(*token))
            return std::nullopt;
        QList<quint16> ports;
        for (const quint16 port : processes.listeningPorts(process.pid))
            ports.append(port);
        if (ports.isEmpty())
            return std::nullopt;
        return Endpoint{ports, *token};
    }
    return std::nullopt;
}

std::optional<QString> flagValue(const QString& flag, const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + 1 >= arguments.size() || arguments.at(at + 1).isEmpty())
        return std::nullopt;
    return arguments.at(at + 1);
}

QCoro::Task<QList<LimitWindow>> portSummary(quint16 port, QString csrfToken, QNetworkAccessManager& network)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(QStringLiteral("/exa.language_server_pb.LanguageServerService/RetrieveUserQuotaSummary"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("x-codeium-csrf-token", csrfToken.toUtf8());
    const Http::Answer answer =
        co_await Http::send(network, request, "POST", QByteArrayLiteral("{\"forceRefresh\":true}"), portTimeoutMs);
    if (answer.status != 200)
        throw UsageProviderError::badResponse(answer.status);
    co_return windows(answer.body);
}

QCoro::Task<QList<LimitWindow>> quotaSummary(QList<quint16> ports, QString csrfToken, QNetworkAccessManager& network)
{
    // The error of the latest port that failed; a port that answers with no windows
    // leaves it as it is.
    std::exception_ptr failure;
    for (const quint16 port : ports) {
        try {
            QList<LimitWindow> found = co_await portSummary(port, csrfToken, network);
            if (!found.isEmpty())
                co_return found;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return QList<LimitWindow>{};
}

QList<LimitWindow> windows(const QByteArray& body)
{
    const std::optional<QJsonObject> root = jsonObject(body);
    if (!root)
        return {};
    Field field;
    const std::optional<QJsonObject> response = field.object(*root, "response");
    if (field.spoiled || !response)
        return {};
    const std::optional<QJsonArray> groups = field.array(*response, "groups");
    if (field.spoiled || !groups)
        return {};

    QList<LimitWindow> result;
    for (const QJsonValue& groupValue : *groups) {
        if (!groupValue.isObject())
            return {};
        const QJsonObject group = groupValue.toObject();
        const std::optional<QString> groupName = field.string(group, "displayName");
        const std::optional<QJsonArray> buckets = field.array(group, "buckets");
        if (field.spoiled)
            return {};
        for (const QJsonValue& bucketValue : buckets.value_or(QJsonArray())) {
            if (!bucketValue.isObject())
                return {};
            const QJsonObject bucket = bucketValue.toObject();
            const std::optional<QString> bucketID = field.string(bucket, "bucketId");
            const std::optional<QString> bucketName = field.string(bucket, "displayName");
            const std::optional<QString> window = field.string(bucket, "window");
            const std::optional<double> remaining = field.number(bucket, "remainingFraction");
            const std::optional<QString> resetTime = field.string(bucket, "resetTime");
            if (field.spoiled)
                return {};
            if (!remaining || *remaining < 0.0 || *remaining > 1.0)
                continue;

            const std::optional<QString> title = groupName ? std::optional(groupTitle(*groupName)) : std::nullopt;
            const std::optional<QString> period = window ? std::optional(windowLabel(*window)) : std::nullopt;
            LimitWindow limit;
            limit.id = bucketID ? *bucketID : groupName ? *groupName : QStringLiteral("quota");
            if (title && period)
                limit.label = *title + QStringLiteral(" · ") + *period;
            else if (title)
                limit.label = *title;
            else if (period)
                limit.label = *period;
            else
                limit.label = bucketName.value_or(QStringLiteral("Usage"));
            limit.usedFraction = 1.0 - *remaining;
            if (resetTime)
                limit.resetsAt = LocalSources::internetDate(*resetTime);
            result.append(limit);
        }
    }
    return result;
}

} // namespace AntigravityBridge
