#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace input {

class AccessibilityPermission;

// The warning row shown while the app lacks access to the keyboard (XTEST and XInput 2 raw
// key events): a raised-hand mark, a title, a detail, why the access is missing on this
// display, and a button that asks the display again. There is nothing to grant on X11: the
// display either offers both or does not. The section holding the row shows it only while
// the access is missing.
class AccessibilityPermissionRow final : public QFrame {
    Q_OBJECT

public:
    AccessibilityPermissionRow(const QString& title, const QString& detail, AccessibilityPermission& permission,
                               QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QLabel* reasonLabel() const { return m_reason; }
    QPushButton* checkAgainButton() const { return m_checkAgain; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_reason = nullptr;
    QPushButton* m_checkAgain = nullptr;
};

} // namespace input
