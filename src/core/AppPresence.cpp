#include "core/AppPresence.h"

namespace {
const char* const kRawValues[] = {"dock", "menuBar", "both", "hidden"};
}

QString AppPresence::rawValue() const
{
    return QString::fromLatin1(kRawValues[m_case]);
}

std::optional<AppPresence> AppPresence::fromRawValue(const QString& raw)
{
    for (const AppPresence presence : allCases()) {
        if (raw == QLatin1String(kRawValues[presence]))
            return presence;
    }
    return std::nullopt;
}
