#include "notch/NotchContextMenu.h"

#include "core/Log.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"

#include <QCoreApplication>
#include <QMenu>

NotchContextMenu::NotchContextMenu(NotchWindowController& controller)
    : QObject(&controller), m_controller(&controller)
{
}

QAction* NotchContextMenu::addItem(QMenu* menu, const QString& title,
                                   std::function<void(NotchWindowController&)> act)
{
    QAction* action = menu->addAction(title);
    connect(action, &QAction::triggered, this, [controller = m_controller, act = std::move(act)] {
        if (controller)
            act(*controller);
    });
    return action;
}

QMenu* NotchContextMenu::make()
{
    qCDebug(Log::usage) << "context menu opened";
    if (!m_controller)
        return nullptr;
    NotchWindowController& controller = *m_controller;
    const NotchViewModel& model = *controller.model();
    auto* menu = new QMenu;
    menu->setToolTipsVisible(true);

    QAction* keepOpen = addItem(menu, QStringLiteral("Keep open"), [](NotchWindowController& c) { c.togglePinned(); });
    keepOpen->setCheckable(true);
    keepOpen->setChecked(model.keepsOpen());
    keepOpen->setEnabled(!model.isAlwaysOn());
    if (model.isAlwaysOn())
        keepOpen->setToolTip(QStringLiteral("Tallyvane is set to Always show. Change it in Settings."));
    menu->addSeparator();

    // No shortcuts beside the items: the notch never holds the keyboard, so none would work.
    addItem(menu, QStringLiteral("Refresh now"), [](NotchWindowController& c) {
        if (c.onRefresh)
            c.onRefresh();
    });
    if (controller.spacesMenuProvider) {
        if (QMenu* spaces = controller.spacesMenuProvider()) {
            spaces->setTitle(QStringLiteral("Spaces"));
            spaces->setParent(menu, spaces->windowFlags());
            menu->addMenu(spaces);
        }
    }
    if (controller.onToggleWorkspace) {
        addItem(menu, model.isDocked() ? QStringLiteral("Hide Workspace") : QStringLiteral("Show Workspace"),
                [](NotchWindowController& c) {
                    if (c.onToggleWorkspace)
                        c.onToggleWorkspace();
                });
    }
    for (int i = 0; i < controller.signInItems.size(); ++i) {
        QAction* item = addItem(menu, controller.signInItems.at(i).title, [i](NotchWindowController& c) {
            if (i < c.signInItems.size() && c.signInItems.at(i).action)
                c.signInItems.at(i).action();
        });
        item->setData(i);
    }
    menu->addSeparator();

    if (controller.onExplore) {
        addItem(menu, QString::fromUtf8("Explore Tallyvane\xE2\x80\xA6"), [](NotchWindowController& c) {
            if (c.onExplore)
                c.onExplore();
        });
    }
    addItem(menu, QString::fromUtf8("Settings\xE2\x80\xA6"), [](NotchWindowController& c) {
        if (c.onOpenSettings)
            c.onOpenSettings();
    });
    menu->addSeparator();

    QAction* quit = menu->addAction(QStringLiteral("Quit Tallyvane"));
    connect(quit, &QAction::triggered, this, [controller = m_controller] {
        if (controller && controller->onQuit)
            controller->onQuit();
        else
            QCoreApplication::quit();
    });
    return menu;
}
