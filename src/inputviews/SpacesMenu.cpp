#include "inputviews/SpacesMenu.h"

#include "input/ShortcutBinding.h"
#include "input/ShortcutStore.h"

#include <QAction>
#include <QMenu>

#include <X11/keysym.h>

namespace input {

namespace {

// The Qt key of an X keysym, for the keys a chord can hold.
int qtKey(std::uint32_t keysym)
{
    if (keysym >= 'a' && keysym <= 'z')
        return int(keysym - 'a' + 'A');
    if (keysym >= 0x20 && keysym <= 0x7e)
        return int(keysym);
    if (keysym >= XK_F1 && keysym <= XK_F35)
        return Qt::Key_F1 + int(keysym - XK_F1);
    switch (keysym) {
    case XK_Left:
        return Qt::Key_Left;
    case XK_Right:
        return Qt::Key_Right;
    case XK_Up:
        return Qt::Key_Up;
    case XK_Down:
        return Qt::Key_Down;
    case XK_Return:
        return Qt::Key_Return;
    case XK_KP_Enter:
        return Qt::Key_Enter;
    case XK_Tab:
        return Qt::Key_Tab;
    case XK_BackSpace:
        return Qt::Key_Backspace;
    case XK_Delete:
        return Qt::Key_Delete;
    case XK_Home:
        return Qt::Key_Home;
    case XK_End:
        return Qt::Key_End;
    case XK_Prior:
        return Qt::Key_PageUp;
    case XK_Next:
        return Qt::Key_PageDown;
    case XK_Escape:
        return Qt::Key_Escape;
    default:
        return 0;
    }
}

void setShortcut(QAction* item, const ShortcutStore* shortcuts, std::optional<ShortcutCommand> command)
{
    if (!shortcuts || !command)
        return;
    item->setShortcut(SpacesMenu::keySequence(shortcuts->binding(*command)));
    // Shown as a hint only: the global hot key does the work, the menu never grabs it.
    item->setShortcutContext(Qt::WidgetShortcut);
}

} // namespace

SpacesMenu::SpacesMenu(QObject* parent) : QObject(parent) {}

QKeySequence SpacesMenu::keySequence(const ShortcutBinding& binding)
{
    if (!binding.isChord())
        return {};
    const int key = qtKey(keysymForKeyCode(binding.chord.keyCode));
    if (key == 0)
        return {};
    const KeyModifiers modifiers = KeyModifiers::fromCarbonMask(binding.chord.modifiers);
    Qt::KeyboardModifiers flags;
    if (modifiers.contains(KeyModifiers::Control))
        flags |= Qt::ControlModifier;
    if (modifiers.contains(KeyModifiers::Option))
        flags |= Qt::AltModifier;
    if (modifiers.contains(KeyModifiers::Shift))
        flags |= Qt::ShiftModifier;
    if (modifiers.contains(KeyModifiers::Command))
        flags |= Qt::MetaModifier;
    return QKeySequence(QKeyCombination(flags, Qt::Key(key)));
}

QMenu* SpacesMenu::makeMenu(const std::optional<SpaceInfo>& current, const ShortcutStore* shortcuts, QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Spaces"), parent);

    QAction* left = menu->addAction(QStringLiteral("Switch Left"));
    left->setEnabled(!current || current->index > 0);
    connect(left, &QAction::triggered, this, [this, left] { switchLeft(left); });
    setShortcut(left, shortcuts, ShortcutCommand::spaceLeft);

    QAction* right = menu->addAction(QStringLiteral("Switch Right"));
    right->setEnabled(!current || current->index + 1 < current->count);
    connect(right, &QAction::triggered, this, [this, right] { switchRight(right); });
    setShortcut(right, shortcuts, ShortcutCommand::spaceRight);

    menu->addSeparator();

    if (!current || current->count < 1) {
        QAction* none = menu->addAction(QStringLiteral("No Spaces found"));
        none->setEnabled(false);
        return menu;
    }
    for (int n = 1; n <= current->count; ++n) {
        QAction* item = menu->addAction(QStringLiteral("Space %1").arg(n));
        item->setData(n);
        item->setCheckable(true);
        item->setChecked(n == current->index + 1);
        item->setEnabled(true);
        connect(item, &QAction::triggered, this, [this, item] { switchToSpace(item); });
        setShortcut(item, shortcuts, commandForSpaceNumber(n));
    }
    return menu;
}

void SpacesMenu::switchLeft(QAction*)
{
    if (move)
        move(SpaceDirection::left);
}

void SpacesMenu::switchRight(QAction*)
{
    if (move)
        move(SpaceDirection::right);
}

void SpacesMenu::switchToSpace(QAction* sender)
{
    if (switchTo && sender)
        switchTo(sender->data().toInt());
}

} // namespace input
