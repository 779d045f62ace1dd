#pragma once

// When the notch shows, and where a panel docked at the notch points.

#include "ui/TailedPlacement.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

class QScreen;

class NotchVisibility {
public:
    // Case order is also the order of allCases().
    enum Case : quint8 { AlwaysShow, OnHover, Hidden };

    constexpr NotchVisibility(Case value = OnHover) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    QString rawValue() const;
    // Exactly the three raw strings (case-sensitive); anything else gives none.
    static std::optional<NotchVisibility> fromRawValue(const QString& raw);
    static QList<NotchVisibility> allCases() { return {AlwaysShow, OnHover, Hidden}; }

private:
    Case m_case;
};
