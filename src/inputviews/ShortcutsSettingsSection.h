#pragma once

#include "input/ShortcutBinding.h"
#include "input/ShortcutStore.h"

#include <QHash>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace input {

class AccessibilityPermission;
class ShortcutRecorderField;
class ShortcutService;

// The Shortcuts part of the settings: a row per command of the listed features (a switch,
// the recorder, a back-to-default button, the last conflict), the double-tap speed with
// its access notice, and "Restore Defaults". Re-renders on every change of the store,
// the service's listening state and the trust state.
class ShortcutsSettingsSection final : public QWidget {
    Q_OBJECT

public:
    ShortcutsSettingsSection(ShortcutStore& store, ShortcutService& service, AccessibilityPermission& permission,
                             QList<ShortcutFeature> features, QWidget* parent = nullptr);

    QString conflict(ShortcutCommand command) const { return m_conflicts.value(command); }

    // The parts tests look at.
    struct Row {
        QCheckBox* enabled = nullptr;
        QLabel* title = nullptr;
        ShortcutRecorderField* field = nullptr;
        QToolButton* backToDefault = nullptr;
        QLabel* conflict = nullptr;
    };
    const QHash<ShortcutCommand, Row>& rows() const { return m_rows; }
    QToolButton* numberedGroupToggle() const { return m_numberedToggle; }
    QWidget* numberedGroup() const { return m_numberedGroup; }
    QWidget* doubleTapBlock() const { return m_doubleTapBlock; }
    QButtonGroup* speedChoices() const { return m_speeds; }
    QWidget* accessNotice() const { return m_notice; }
    QPushButton* accessButton() const { return m_accessButton; }
    QPushButton* restoreDefaultsButton() const { return m_restore; }

private:
    QWidget* makeRow(ShortcutCommand command);
    void setConflict(ShortcutCommand command, const QString& message);
    void refresh();

    ShortcutStore& m_store;
    ShortcutService& m_service;
    AccessibilityPermission& m_permission;
    QList<ShortcutFeature> m_features;
    QHash<ShortcutCommand, QString> m_conflicts;
    QHash<ShortcutCommand, Row> m_rows;
    QToolButton* m_numberedToggle = nullptr;
    QWidget* m_numberedGroup = nullptr;
    QWidget* m_doubleTapBlock = nullptr;
    QButtonGroup* m_speeds = nullptr;
    QWidget* m_notice = nullptr;
    QLabel* m_noticeText = nullptr;
    QPushButton* m_accessButton = nullptr;
    QPushButton* m_restore = nullptr;
};

} // namespace input
