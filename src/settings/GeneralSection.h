#pragma once

// The General tab: restoring the defaults, the data folder, launch at login and
// updates on the left; the version and the notices on the right.

#include <QWidget>

#include <functional>

class Preferences;
class QLabel;
class QPushButton;
class ToggleRow;
class Updater;

class GeneralSection final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> restoreShortcuts;  // runs after the preferences are restored
        std::function<void()> openDataFolder;
    };

    GeneralSection(Preferences& preferences, Updater& updater, Actions actions, QWidget* parent = nullptr);

    // "Restore Settings and Shortcuts": the preferences, then the shortcuts, at once.
    void restoreDefaults();

    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* dataFolderButton() const { return m_dataFolder; }
    ToggleRow* loginToggle() const { return m_login; }
    QLabel* loginProblem() const { return m_loginProblem; }
    // Shown only while the preferences file cannot be read: what happened and the way out.
    QLabel* storeProblem() const { return m_storeProblem; }
    ToggleRow* updatesToggle() const { return m_updates; }
    QLabel* updatesCaption() const { return m_updatesCaption; }
    QPushButton* checkNowButton() const { return m_checkNow; }
    QLabel* outcomeLine() const { return m_outcome; }

private:
    void render();

    Preferences& m_preferences;
    Updater& m_updater;
    Actions m_actions;
    QPushButton* m_restore;
    QPushButton* m_dataFolder;
    ToggleRow* m_login;
    QLabel* m_loginProblem;
    QLabel* m_storeProblem;
    ToggleRow* m_updates;
    QLabel* m_updatesCaption;
    QPushButton* m_checkNow;
    QLabel* m_outcome;
};

class AboutSection final : public QWidget {
    Q_OBJECT
public:
    AboutSection(const QString& version, std::function<void()> openNotices, QWidget* parent = nullptr);
    QLabel* versionValue() const { return m_version; }
    QPushButton* noticesButton() const { return m_notices; }

private:
    QLabel* m_version;
    QPushButton* m_notices;
};
