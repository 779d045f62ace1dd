#pragma once

// The first-launch tour "Explore Tallyvane": a sidebar of the five features and
// the selected feature's page, whose foot carries the control that gets the
// user going (a switch, or a button that opens the settings or the workspace).

#include "settings/WelcomeFeatures.h"

#include <QHash>
#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>

class Preferences;
class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class ToggleRow;

class WelcomeView final : public QWidget {
    Q_OBJECT
public:
    // The tour's size; taller when the system font needs more for the longest page.
    static constexpr QSize kSize{760, 480};
    static constexpr int kSidebarWidth = 250;
    static constexpr int kPagePadding = 28;
    // The width of a feature's page, right of the sidebar and its divider.
    static int pageWidth();

    WelcomeView(Preferences& preferences, std::function<void()> openWorkspace, std::function<void()> openSettings,
                QWidget* parent = nullptr);

    WelcomeFeature selected() const { return m_selected; }
    void select(WelcomeFeature feature);

    // The parts tests look at.
    QAbstractButton* featureButton(WelcomeFeature feature) const { return m_buttons.value(feature); }
    QWidget* page(WelcomeFeature feature) const { return m_pages.value(feature); }
    QList<QLabel*> paragraphs(WelcomeFeature feature) const;
    QList<QWidget*> shortcutRows(WelcomeFeature feature) const;
    // The foot control: a button (notch, write, send) or a switch (capture, spaces).
    QPushButton* pageButton(WelcomeFeature feature) const { return m_pageButtons.value(feature); }
    ToggleRow* pageToggle(WelcomeFeature feature) const { return m_pageToggles.value(feature); }

private:
    QWidget* makeSidebar();
    QWidget* makePage(WelcomeFeature feature);
    QWidget* makeControl(WelcomeFeature feature);
    void render();
    int neededHeight() const;

    Preferences& m_preferences;
    std::function<void()> m_openWorkspace;
    std::function<void()> m_openSettings;
    WelcomeFeature m_selected = WelcomeFeature::Notch;
    QStackedWidget* m_stack = nullptr;
    QHash<WelcomeFeature::Case, QAbstractButton*> m_buttons;
    QHash<WelcomeFeature::Case, QWidget*> m_pages;
    QHash<WelcomeFeature::Case, QPushButton*> m_pageButtons;
    QHash<WelcomeFeature::Case, ToggleRow*> m_pageToggles;
};

class WelcomeWindowController final : public QObject {
    Q_OBJECT
public:
    explicit WelcomeWindowController(Preferences& preferences, QObject* parent = nullptr);
    ~WelcomeWindowController() override;

    // Set by the app after construction; the tour's buttons call the current ones.
    std::function<void()> onOpenWorkspace;
    std::function<void()> onOpenSettings;

    // Creates the window on the first call, then brings it forward and activates it.
    void show();
    QWidget* window() const { return m_window.get(); }
    WelcomeView* view() const { return m_view; }

private:
    Preferences& m_preferences;
    std::unique_ptr<QWidget> m_window;
    WelcomeView* m_view = nullptr;
};
