#pragma once

// The notch's context menu, built anew at every right click from the notch's current state.
// Its items act through the controller's callbacks while the controller (which owns this
// object) exists.

#include <QObject>
#include <QPointer>

#include <functional>

class NotchWindowController;
class QAction;
class QMenu;
class QString;

class NotchContextMenu : public QObject {
public:
    explicit NotchContextMenu(NotchWindowController& controller);

    // The caller owns the menu.
    QMenu* make();

private:
    QAction* addItem(QMenu* menu, const QString& title, std::function<void(NotchWindowController&)> act);

    QPointer<NotchWindowController> m_controller;
};
