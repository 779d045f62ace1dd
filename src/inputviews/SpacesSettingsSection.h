#pragma once

#include <QWidget>

class Preferences;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;

namespace input {

class AccessibilityPermission;
class AccessibilityPermissionRow;
class SpacesCoordinator;

// The Spaces page of the settings: instant Space switching on or off, whether the engine
// runs (or why not), and its options. It only edits preferences; the app's preference
// sinks apply them. Re-renders on every change of the preferences, the trust state and
// the coordinator.
class SpacesSettingsSection final : public QWidget {
    Q_OBJECT

public:
    SpacesSettingsSection(Preferences& preferences, AccessibilityPermission& permission, SpacesCoordinator& spaces,
                          QWidget* parent = nullptr);

    // The parts tests look at.
    QCheckBox* enabledToggle() const { return m_enabled; }
    QLabel* enabledCaption() const { return m_caption; }
    QWidget* options() const { return m_options; }
    AccessibilityPermissionRow* accessRow() const { return m_accessRow; }
    QLabel* statusLine() const { return m_status; }
    QCheckBox* announceToggle() const { return m_announce; }
    QCheckBox* swipeToggle() const { return m_swipe; }
    QButtonGroup* speedChoices() const { return m_speeds; }
    QCheckBox* missionControlToggle() const { return m_missionControl; }
    QCheckBox* menuBarNumberToggle() const { return m_menuBarNumber; }
    QLabel* menuBarNumberHint() const { return m_menuBarHint; }

    // The status line's two looks.
    enum class Tone { secondary, tertiary };
    Tone statusTone() const { return m_statusTone; }

private:
    void refresh();

    Preferences& m_preferences;
    AccessibilityPermission& m_permission;
    SpacesCoordinator& m_spaces;
    QCheckBox* m_enabled = nullptr;
    QLabel* m_caption = nullptr;
    QWidget* m_options = nullptr;
    AccessibilityPermissionRow* m_accessRow = nullptr;
    QLabel* m_status = nullptr;
    Tone m_statusTone = Tone::secondary;
    QCheckBox* m_announce = nullptr;
    QCheckBox* m_swipe = nullptr;
    QButtonGroup* m_speeds = nullptr;
    QCheckBox* m_missionControl = nullptr;
    QCheckBox* m_menuBarNumber = nullptr;
    QLabel* m_menuBarHint = nullptr;
};

} // namespace input
