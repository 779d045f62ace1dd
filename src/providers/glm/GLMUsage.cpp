#include "providers/glm/GLMUsage.h"

#include "core/ErrorCode.h"
#include "providers/LocalSources.h"
#include "usage/UsageProviderError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <limits>

namespace GLMUsage {
namespace {

bool absent(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

[[noreturn]] void wrongType(const char* key)
{
    throw DecodingError(QStringLiteral("quota answer: \"%1\" has the wrong type").arg(QLatin1String(key)));
}

std::optional<double> number(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (absent(value))
        return std::nullopt;
    if (!value.isDouble())
        wrongType(key);
    return value.toDouble();
}

std::optional<int> integer(const QJsonObject& object, const char* key)
{
    const std::optional<double> value = number(object, key);
    if (!value)
        return std::nullopt;
    if (std::trunc(*value) != *value || *value < double(std::numeric_limits<int>::min())
        || *value > double(std::numeric_limits<int>::max()))
        wrongType(key);
    return int(*value);
}

std::optional<QString> string(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (absent(value))
        return std::nullopt;
    if (!value.isString())
        wrongType(key);
    return value.toString();
}

std::optional<bool> boolean(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (absent(value))
        return std::nullopt;
    if (!value.isBool())
        wrongType(key);
    return value.toBool();
}

std::optional<QJsonObject> object(const QJsonObject& parent, const char* key)
{
    const QJsonValue value = parent.value(QLatin1String(key));
    if (absent(value))
        return std::nullopt;
    if (!value.isObject())
        wrongType(key);
    return value.toObject();
}

Limit decodeLimit(const QJsonValue& value)
{
    if (!value.isObject())
        wrongType("limits");
    const QJsonObject json = value.toObject();
    Limit limit;
    limit.type = string(json, "type");
    limit.unit = integer(json, "unit");
    limit.number = integer(json, "number");
    limit.percentage = number(json, "percentage");
    number(json, "currentValue");
    number(json, "usage");
    number(json, "total");
    limit.nextResetTime = number(json, "nextResetTime");
    return limit;
}

int rank(const QString& id)
{
    if (id == QLatin1String("session"))
        return 0;
    if (id == QLatin1String("weekly"))
        return 1;
    if (id == QLatin1String("mcp"))
        return 2;
    return 3;
}

} // namespace

Reading parse(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw UsageProviderError::notUsage();
    if (!document.isObject())
        throw UsageProviderError::notUsage();
    const QJsonObject root = document.object();
    const std::optional<int> code = integer(root, "code");
    const std::optional<bool> success = boolean(root, "success");
    string(root, "msg");
    const std::optional<QJsonObject> data = object(root, "data");

    std::optional<QString> level;
    QList<Limit> limits;
    if (data) {
        level = string(*data, "level");
        const QJsonValue limitsValue = data->value(QLatin1String("limits"));
        if (!absent(limitsValue)) {
            if (!limitsValue.isArray())
                wrongType("limits");
            for (const QJsonValue& item : limitsValue.toArray())
                limits.append(decodeLimit(item));
        }
    }

    if (code && *code != 200 && success != true) {
        if (*code == 401 || *code == 403)
            throw UsageProviderError::needsAuth();
        if (*code == 429)
            throw UsageProviderError::rateLimited(0);
        throw UsageProviderError::badResponse(*code);
    }
    // Without "data" and its "limits" (renamed, say) the answer is no reading at all, not one
    // with nothing in it.
    if (!data || absent(data->value(QLatin1String("limits"))))
        throw UsageProviderError::notUsage();
    QList<LimitWindow> result = windows(limits);
    if (result.isEmpty())
        throw UsageProviderError::nothingMetered(QStringLiteral("GLM reports no usage limits for this key"));
    return {level, result};
}

QList<LimitWindow> windows(const QList<Limit>& limits)
{
    QList<LimitWindow> result;
    for (const Limit& limit : limits) {
        if (!limit.percentage)
            continue;
        LimitWindow window;
        window.id = windowID(limit);
        window.label = windowLabel(window.id, limit);
        window.usedFraction = LocalSources::usedFraction(*limit.percentage / 100.0);
        if (limit.nextResetTime)
            window.resetsAt = LocalSources::dateFromEpochSeconds(*limit.nextResetTime / 1000.0);
        result.append(window);
    }
    std::stable_sort(result.begin(), result.end(), windowOrder);
    return result;
}

QString windowID(const Limit& limit)
{
    if (limit.type == QStringLiteral("TIME_LIMIT"))
        return QStringLiteral("mcp");
    if (!limit.unit || !limit.number)
        return limit.type ? limit.type->toLower() : QStringLiteral("unknown");
    if (*limit.unit == 6 && *limit.number == 1)
        return QStringLiteral("weekly");
    if (*limit.unit == 3 && *limit.number == 5)
        return QStringLiteral("session");
    return QStringLiteral("window-%1x%2").arg(*limit.unit).arg(*limit.number);
}

QString windowLabel(const QString& id, const Limit& limit)
{
    if (id == QLatin1String("session"))
        return QStringLiteral("Current session");
    if (id == QLatin1String("weekly"))
        return QStringLiteral("Weekly");
    if (id == QLatin1String("mcp"))
        return QStringLiteral("MCP (1 month)");
    if (id.startsWith(QLatin1String("window-")) && limit.unit == 3)
        return QStringLiteral("Usage (%1 h)").arg(limit.number.value_or(0));
    if (id.startsWith(QLatin1String("window-")) && limit.unit == 6)
        return QStringLiteral("Usage (%1 wk)").arg(limit.number.value_or(0));
    return QStringLiteral("Usage");
}

bool windowOrder(const LimitWindow& a, const LimitWindow& b)
{
    const int ra = rank(a.id);
    const int rb = rank(b.id);
    if (ra != rb)
        return ra < rb;
    return a.id < b.id;
}

} // namespace GLMUsage
