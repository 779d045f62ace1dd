#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace input {

class AccessibilityPermission;

// The warning row shown while the app lacks access to other windows: a raised-hand mark,
// a title, a detail and the two ways to grant it. The row has no states of its own; the
// section holding it shows it only while the permission is missing.
class AccessibilityPermissionRow final : public QFrame {
    Q_OBJECT

public:
    AccessibilityPermissionRow(const QString& title, const QString& detail, AccessibilityPermission& permission,
                               QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QPushButton* allowButton() const { return m_allow; }
    QPushButton* openSettingsButton() const { return m_openSettings; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_allow = nullptr;
    QPushButton* m_openSettings = nullptr;
};

} // namespace input
