#pragma once

#include "usage/UsageModel.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The answer of the GLM platform's quota endpoint: failures it reports in its own "code",
// the plan level, and its limits as windows with fixed ids, labels and order. Pure functions.
namespace GLMUsage {

struct Limit {
    std::optional<QString> type;
    std::optional<int> unit;
    std::optional<int> number;
    std::optional<double> percentage;
    std::optional<double> nextResetTime; // milliseconds since 1970
};

struct Reading {
    std::optional<QString> level;
    QList<LimitWindow> windows;
};

// Throws UsageProviderError needsAuth (code 401, 403), rateLimited(0) (code 429) or
// badResponse(code) when "code" is not 200 and "success" is not true; otherwise notUsage for
// a body that is not a JSON object or has no "data" holding "limits" (null counts as absent),
// DecodingError for a member of the wrong JSON type, and nothingMetered("GLM reports no usage
// limits for this key") when no limit carries a percentage.
Reading parse(const QByteArray& body);

QList<LimitWindow> windows(const QList<Limit>& limits);
QString windowID(const Limit& limit);
QString windowLabel(const QString& id, const Limit& limit);
// "session", "weekly", "mcp", then the rest by id; a stable order.
bool windowOrder(const LimitWindow& a, const LimitWindow& b);

} // namespace GLMUsage
