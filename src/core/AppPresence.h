#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// Where the application shows itself: a taskbar entry for its settings window ("dock"),
// the tray icon ("menuBar"), both, or neither.
class AppPresence {
public:
    // Case order is also the order of allCases().
    enum Case : quint8 { Dock, MenuBar, Both, Hidden };
    // Regular: the app shows a taskbar entry; accessory: it does not.
    enum class ActivationPolicy { Regular, Accessory };

    constexpr AppPresence(Case value = Dock) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    QString rawValue() const;
    // Exactly the four raw strings (case-sensitive); anything else gives none.
    static std::optional<AppPresence> fromRawValue(const QString& raw);
    static QList<AppPresence> allCases() { return {Dock, MenuBar, Both, Hidden}; }

    // Whether the tray icon is installed.
    constexpr bool showsStatusItem() const { return m_case == MenuBar || m_case == Both; }
    constexpr ActivationPolicy activationPolicy() const
    {
        return m_case == Dock || m_case == Both ? ActivationPolicy::Regular : ActivationPolicy::Accessory;
    }

private:
    Case m_case;
};

Q_DECLARE_METATYPE(AppPresence)
