// The notch's context menu, built anew at every right click from the
// current state. Its items act through one MenuActions object that forwards
// each action to a callback of the controller.

#include "core/Log.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

class NotchWindowController::MenuActions : public QObject {
public:
    MenuActions(std::function<void()> refresh, std::function<void(int)> signIn, std::function<void()> pin,
                std::function<void()> workspace, std::function<void()> exploreAction,
                std::function<void()> settingsAction, QObject* parent)
        : QObject(parent), refresh(std::move(refresh)), signIn(std::move(signIn)), pin(std::move(pin)),
          workspace(std::move(workspace)), exploreAction(std::move(exploreAction)),
          settingsAction(std::move(settingsAction))
    {
    }

    const std::function<void()> refresh;
    const std::function<void(int)> signIn;
    const std::function<void()> pin;
    const std::function<void()> workspace;
    const std::function<void()> exploreAction;
    const std::function<void()> settingsAction;
};

namespace {

// An item whose action runs through the menu actions while they exist.
QAction* addItem(QMenu* menu, const QString& title, QObject* actions, std::function<void()> act)
{
    QAction* action = menu->addAction(title);
    QPointer<QObject> target(actions);
    QObject::connect(action, &QAction::triggered, actions, [target, act = std::move(act)] {
        if (target)
            act();
    });
    return action;
}

} // namespace

QMenu* NotchWindowController::makeContextMenu()
{
    qCDebug(Log::usage) << "context menu opened";
    if (!m_menuActions) {
        QPointer<NotchWindowController> self(this);
        m_menuActions = new MenuActions(
            [self] {
                if (self && self->onRefresh)
                    self->onRefresh();
            },
            [self](int index) {
                if (self && index >= 0 && index < self->signInItems.size() && self->signInItems.at(index).action)
                    self->signInItems.at(index).action();
            },
            [self] {
                if (self)
                    self->togglePinned();
            },
            [self] {
                if (self && self->onToggleWorkspace)
                    self->onToggleWorkspace();
            },
            [self] {
                if (self && self->onExplore)
                    self->onExplore();
            },
            [self] {
                if (self && self->onOpenSettings)
                    self->onOpenSettings();
            },
            this);
    }
    MenuActions* actions = m_menuActions;
    auto* menu = new QMenu;
    menu->setToolTipsVisible(true);

    QAction* keepOpen = addItem(menu, QStringLiteral("Keep open"), actions, [actions] { actions->pin(); });
    keepOpen->setCheckable(true);
    keepOpen->setChecked(m_model->keepsOpen());
    keepOpen->setEnabled(!m_model->isAlwaysOn());
    if (m_model->isAlwaysOn())
        keepOpen->setToolTip(QStringLiteral("Tallyvane is set to Always show. Change it in Settings."));
    menu->addSeparator();

    // No shortcuts beside the items: the notch never holds the keyboard, so none would work.
    addItem(menu, QStringLiteral("Refresh now"), actions, [actions] { actions->refresh(); });
    if (spacesMenuProvider) {
        if (QMenu* spaces = spacesMenuProvider()) {
            spaces->setTitle(QStringLiteral("Spaces"));
            spaces->setParent(menu, spaces->windowFlags());
            menu->addMenu(spaces);
        }
    }
    if (onToggleWorkspace) {
        addItem(menu, m_model->isDocked() ? QStringLiteral("Hide Workspace") : QStringLiteral("Show Workspace"),
                actions, [actions] { actions->workspace(); });
    }
    for (int i = 0; i < signInItems.size(); ++i) {
        QAction* item = addItem(menu, signInItems.at(i).title, actions, [actions, i] { actions->signIn(i); });
        item->setData(i);
    }
    menu->addSeparator();

    if (onExplore)
        addItem(menu, QString::fromUtf8("Explore Tallyvane\xE2\x80\xA6"), actions, [actions] { actions->exploreAction(); });
    addItem(menu, QString::fromUtf8("Settings\xE2\x80\xA6"), actions, [actions] { actions->settingsAction(); });
    menu->addSeparator();

    QPointer<NotchWindowController> self(this);
    QAction* quit = menu->addAction(QStringLiteral("Quit Tallyvane"));
    connect(quit, &QAction::triggered, this, [self] {
        if (self && self->onQuit)
            self->onQuit();
        else
            QCoreApplication::quit();
    });
    return menu;
}
