#include "notch/NotchVisibility.h"

QString NotchVisibility::rawValue() const
{
    switch (m_case) {
    case AlwaysShow: return QStringLiteral("alwaysShow");
    case OnHover: return QStringLiteral("onHover");
    case Hidden: return QStringLiteral("hidden");
    }
    return QStringLiteral("onHover");
}

std::optional<NotchVisibility> NotchVisibility::fromRawValue(const QString& raw)
{
    for (NotchVisibility value : allCases())
        if (value.rawValue() == raw)
            return value;
    return std::nullopt;
}
