#pragma once

#include "input/SpacesCoordinator.h"

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace input {

class ShortcutStore;
struct ShortcutBinding;

// Builds the "Spaces" submenu of the tray icon and the notch's context menu, and is the
// target of its items: one-step moves left and right, then one item per desktop with
// the current one checked, each showing its shortcut. Built anew each time it is asked
// for; holds nothing but the two actions.
class SpacesMenu final : public QObject {
    Q_OBJECT

public:
    explicit SpacesMenu(QObject* parent = nullptr);

    std::function<void(SpaceDirection)> move;
    // 1-based.
    std::function<void(int)> switchTo;

    // The caller owns the menu (parented to parent when given).
    QMenu* makeMenu(const std::optional<SpaceInfo>& current, const ShortcutStore* shortcuts,
                    QWidget* parent = nullptr);

    // The menu's view of a binding: a chord's keys; nothing for a double tap or off.
    static QKeySequence keySequence(const ShortcutBinding& binding);

public Q_SLOTS:
    void switchLeft(QAction* sender);
    void switchRight(QAction* sender);
    void switchToSpace(QAction* sender);
};

} // namespace input
