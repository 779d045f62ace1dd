#include "providers/codex/CodexUsage.h"

#include "providers/LocalSources.h"
#include "usage/UsageProviderError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace CodexUsage {
namespace {

[[noreturn]] void undecodable()
{
    throw UsageProviderError::notUsage();
}

// A member that is absent or null gives none; one of another type than a number fails.
std::optional<double> number(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        undecodable();
    return value.toDouble();
}

// A member that is absent or null gives none; one that is not an object fails.
std::optional<QJsonObject> object(const QJsonObject& parent, const char* key)
{
    const QJsonValue value = parent.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        undecodable();
    return value.toObject();
}

struct Window {
    double lengthSeconds = 0;
    std::optional<double> usedPercent;
    std::optional<double> resetAt;
    std::optional<double> resetAfterSeconds;
};

Window decodeWindow(const QJsonObject& json)
{
    Window window;
    const std::optional<double> length = number(json, "limit_window_seconds");
    if (!length)
        undecodable();
    window.lengthSeconds = *length;
    window.usedPercent = number(json, "used_percent");
    window.resetAt = number(json, "reset_at");
    window.resetAfterSeconds = number(json, "reset_after_seconds");
    return window;
}

} // namespace

QList<LimitWindow> windows(const QByteArray& body, const QDateTime& now)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        undecodable();
    // An answer without "rate_limit" at all (renamed, say) is no reading; null is one without windows.
    if (!document.object().contains(QLatin1String("rate_limit")))
        undecodable();
    const std::optional<QJsonObject> rateLimit = object(document.object(), "rate_limit");

    // Decode both before building either: one malformed window fails the whole answer.
    std::optional<Window> decoded[2];
    const char* const ids[2] = {"primary", "secondary"};
    const char* const keys[2] = {"primary_window", "secondary_window"};
    for (int i = 0; i < 2 && rateLimit; ++i) {
        if (const std::optional<QJsonObject> json = object(*rateLimit, keys[i]))
            decoded[i] = decodeWindow(*json);
    }

    QList<LimitWindow> result;
    for (int i = 0; i < 2; ++i) {
        if (!decoded[i])
            continue;
        const Window& window = *decoded[i];
        if (!window.usedPercent)
            undecodable();
        LimitWindow limit;
        limit.id = QLatin1String(ids[i]);
        limit.label = windowLabel(limit.id, window.lengthSeconds);
        limit.usedFraction = LocalSources::usedFraction(*window.usedPercent / 100.0);
        if (window.resetAt)
            limit.resetsAt = LocalSources::dateFromEpochSeconds(*window.resetAt);
        else if (window.resetAfterSeconds)
            limit.resetsAt = LocalSources::dateAfter(now, *window.resetAfterSeconds);
        result.append(limit);
    }
    if (result.isEmpty())
        throw UsageProviderError::nothingMetered(QStringLiteral("Codex reported no usage windows"));
    return result;
}

QString windowLabel(const QString& id, double seconds)
{
    const auto count = [](double value) -> std::optional<qint64> {
        // A count beyond a 64-bit integer has no number to show.
        if (!std::isfinite(value) || value >= 9.2e18)
            return std::nullopt;
        return qint64(value);
    };
    const QString noLength = id == QLatin1String("primary") ? QStringLiteral("Current session")
                                                             : QStringLiteral("Longer window");
    if (!(seconds > 0))
        return noLength;
    if (seconds < 3600) {
        return QString::number(*count(std::trunc(seconds / 60.0))) + QStringLiteral("m limit");
    }
    if (seconds < 86'400)
        return QString::number(*count(std::trunc(seconds / 3600.0))) + QStringLiteral("h limit");
    const std::optional<qint64> days = count(std::round(seconds / 86'400.0));
    if (!days)
        return QStringLiteral("Longer window");
    if (*days == 7)
        return QStringLiteral("Weekly limit");
    if (*days == 30)
        return QStringLiteral("Monthly limit");
    return QString::number(*days) + QStringLiteral("d limit");
}

} // namespace CodexUsage
