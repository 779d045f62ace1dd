#pragma once

// Owns the settings window: made on the first show, kept when closed, brought
// forward by every later show on the page it last showed.

#include "settings/IntegrationsSection.h"
#include "settings/SettingsServices.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class Preferences;
class SettingsNavigation;
class SettingsView;
class Updater;

class SettingsWindowController final : public QObject {
    Q_OBJECT
public:
    SettingsWindowController(Preferences& preferences, ProviderActions actions, Updater& updater,
                             SettingsServices services, SettingsNavigation& navigation, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // Creates the window on the first call, then brings it forward and activates it.
    void show();
    // Told each time before the window shows (its native window exists then).
    std::function<void(QWidget& window)> beforeShow;

    QWidget* window() const { return m_window.get(); }
    SettingsView* view() const { return m_view; }
    SettingsNavigation& navigation() const { return m_navigation; }

private:
    Preferences& m_preferences;
    ProviderActions m_actions;
    Updater& m_updater;
    SettingsServices m_services;
    SettingsNavigation& m_navigation;
    std::unique_ptr<QWidget> m_window;
    SettingsView* m_view = nullptr;
};
