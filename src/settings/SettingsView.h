#pragma once

// The whole content of the settings window: one page per tab, chosen by the
// shared navigation. It owns no settings of its own: every control writes a
// preference, the updater or a service at once.

#include "settings/GeneralSection.h"
#include "settings/IntegrationsSection.h"
#include "settings/PreferenceSections.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsServices.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class Preferences;
class QStackedWidget;
class SettingsTabBar;
class Updater;

class SettingsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{920, 560};
    static constexpr QSize kIdealSize{1040, 660};

    SettingsView(Preferences& preferences, ProviderActions actions, Updater& updater, SettingsServices services,
                 SettingsNavigation& navigation, bool drawsMenu, QWidget* parent = nullptr);

    const QList<ProviderSummary>& accounts() const { return m_accounts; }
    // Re-reads the providers, the launch-at-login state and the Accessibility trust, as
    // when a window of the app becomes active.
    void refresh();
    // The feature list of the shortcuts page, from the three feature switches.
    QList<input::ShortcutFeature> shortcutFeatures() const;
    // Each tab's page (built when first shown) and the page showing now.
    QWidget* page(SettingsTab tab);
    QWidget* currentPage() const;
    QSize sizeHint() const override { return kIdealSize; }

    // The sections tests look at (null until their page is built).
    IntegrationsSection* integrations() const { return m_integrations; }
    AppearanceSection* appearance() const { return m_appearance; }
    AgentsSection* agents() const { return m_agents; }
    WorkspaceSection* workspace() const { return m_workspace; }
    GeneralSection* general() const { return m_general; }
    AboutSection* about() const { return m_about; }
    SettingsTabBar* tabBar() const { return m_tabBar; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showTab(SettingsTab tab);
    QWidget* buildPage(SettingsTab tab);
    QWidget* buildUsagePage();
    QWidget* buildShortcutsPage();
    QWidget* notice(const QString& title, const QString& text);
    void rebuildShortcutsPage();
    void reloadAccounts();

    Preferences& m_preferences;
    ProviderActions m_actions;
    Updater& m_updater;
    SettingsServices m_services;
    SettingsNavigation& m_navigation;
    QList<ProviderSummary> m_accounts;
    SettingsTabBar* m_tabBar = nullptr;
    QStackedWidget* m_pages;
    QHash<SettingsTab::Case, QWidget*> m_built;
    QPointer<IntegrationsSection> m_integrations;
    QPointer<AppearanceSection> m_appearance;
    QPointer<AgentsSection> m_agents;
    QPointer<WorkspaceSection> m_workspace;
    QPointer<GeneralSection> m_general;
    QPointer<AboutSection> m_about;
};
