#include "settings/SettingsNavigation.h"

#include "core/PreferenceTable.h"

#include <QSettings>

namespace {

struct TabText {
    const char* raw;
    const char* title;
    const char* symbol;
};

constexpr TabText kTabs[] = {
    {"usage", "Usage", "chart.bar.xaxis"},
    {"integrations", "Integrations", "link"},
    {"appearance", "Appearance", "paintbrush"},
    {"workspace", "Workspace", "note.text"},
    {"spaces", "Spaces", "rectangle.on.rectangle"},
    {"shortcuts", "Shortcuts", "keyboard"},
    {"general", "General", "gearshape"},
};

} // namespace

const QString SettingsNavigation::kDefaultsKey = PreferenceTable::key(PreferenceKey::SettingsTab);

QString SettingsTab::rawValue() const
{
    return QString::fromLatin1(kTabs[m_case].raw);
}

QString SettingsTab::title() const
{
    return QString::fromLatin1(kTabs[m_case].title);
}

QString SettingsTab::symbol() const
{
    return QString::fromLatin1(kTabs[m_case].symbol);
}

std::optional<SettingsTab> SettingsTab::fromRawValue(const QString& raw)
{
    for (const SettingsTab tab : allCases()) {
        if (tab.rawValue() == raw)
            return tab;
    }
    return std::nullopt;
}

QList<SettingsTab> SettingsTab::allCases()
{
    return {Usage, Integrations, Appearance, Workspace, Spaces, Shortcuts, General};
}

SettingsNavigation::SettingsNavigation(QSettings& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    const QString raw = PreferenceTable::read(defaults, PreferenceKey::SettingsTab).toString();
    m_tab = SettingsTab::fromRawValue(raw).value_or(SettingsTab::Usage);
}

void SettingsNavigation::setTab(SettingsTab tab)
{
    m_tab = tab;
    Q_EMIT tabChanged(tab);
    PreferenceTable::write(m_defaults, PreferenceKey::SettingsTab, tab.rawValue());
}

#include "moc_SettingsNavigation.cpp"
