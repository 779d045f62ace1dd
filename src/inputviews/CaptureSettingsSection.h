#pragma once

#include "input/NoteSound.h"

#include <QWidget>

class Preferences;
class QCheckBox;
class QComboBox;
class QLabel;

namespace input {

class AccessibilityPermission;
class AccessibilityPermissionRow;

// Fills a picker with every note sound, in order, each row tagged with its raw value
// (the agent-turn sound picker of the settings uses the same rows).
void fillNoteSoundPicker(QComboBox& picker);

// The "Capture" part of the settings: the capture switch and its caption and, while
// capture is on, the access warning (while access is missing), the clipboard fallback
// and the two sound pickers. Follows every change of the preferences and of the trust.
class CaptureSettingsSection final : public QWidget {
    Q_OBJECT

public:
    CaptureSettingsSection(Preferences& preferences, AccessibilityPermission& permission, QWidget* parent = nullptr);

    QCheckBox* enabledSwitch() const { return m_enabled; }
    QLabel* caption() const { return m_caption; }
    QWidget* details() const { return m_details; }
    AccessibilityPermissionRow* permissionRow() const { return m_permissionRow; }
    QCheckBox* fallbackSwitch() const { return m_fallback; }
    QComboBox* captureSoundPicker() const { return m_captureSound; }
    QComboBox* newNoteSoundPicker() const { return m_newNoteSound; }

private:
    void refresh();

    Preferences& m_preferences;
    AccessibilityPermission& m_permission;
    QCheckBox* m_enabled = nullptr;
    QLabel* m_caption = nullptr;
    QWidget* m_details = nullptr;
    AccessibilityPermissionRow* m_permissionRow = nullptr;
    QCheckBox* m_fallback = nullptr;
    QComboBox* m_captureSound = nullptr;
    QComboBox* m_newNoteSound = nullptr;
};

} // namespace input
