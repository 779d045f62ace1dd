#pragma once

// The pages of the settings window and which one is showing. The choice is
// remembered across launches under the user default "settingsTab".

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

class QSettings;

class SettingsTab {
public:
    // Case order is the order of the tab pill.
    enum Case : quint8 { Usage, Integrations, Appearance, Workspace, Spaces, Shortcuts, General };

    constexpr SettingsTab(Case value = Usage) : m_case(value) {}
    constexpr operator Case() const { return m_case; }

    QString rawValue() const;
    QString title() const;
    // The name of the symbol the tab pill draws beside the title.
    QString symbol() const;
    // Exactly the seven raw values (case-sensitive); anything else gives none.
    static std::optional<SettingsTab> fromRawValue(const QString& raw);
    static QList<SettingsTab> allCases();

private:
    Case m_case;
};

Q_DECLARE_METATYPE(SettingsTab)

class SettingsNavigation final : public QObject {
    Q_OBJECT
    Q_PROPERTY(SettingsTab tab READ tab WRITE setTab NOTIFY tabChanged)
public:
    static const QString kDefaultsKey;  // "settingsTab"

    // Opens on the stored tab when it is a raw value, else on the usage page.
    explicit SettingsNavigation(QSettings& defaults, QObject* parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    // Publishes, then stores the raw value (on every assignment, also an unchanged one).
    void setTab(SettingsTab tab);

Q_SIGNALS:
    void tabChanged(SettingsTab tab);

private:
    QSettings& m_defaults;
    SettingsTab m_tab;
};
