#include "workspace/WorkspaceKeyMap.h"

namespace WorkspaceKeyMap {
namespace {

constexpr quint32 kX11LockMask = 0x2;

Decision handled(Action action, bool extend = false)
{
    return {true, action, extend};
}

Decision notHandled()
{
    return {};
}

bool isReturn(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

bool isPanelKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (!(mods & Qt::ControlModifier) || (mods & Qt::AltModifier))
        return false;
    const bool shift = mods & Qt::ShiftModifier;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_W:
    case Qt::Key_F:
    case Qt::Key_K:
        return !shift;
    case Qt::Key_C:
    case Qt::Key_M:
        return shift;
    default:
        return false;
    }
}

Key keyFrom(const QKeyEvent& event)
{
    Key key;
    key.key = event.key();
    key.modifiers = event.modifiers();
    key.capsLock = (event.nativeModifiers() & kX11LockMask) != 0;
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
        key.characters = QString(QChar(u'a' + (event.key() - Qt::Key_A)));
    else {
        const QString text = event.text();
        if (!text.isEmpty() && text.at(0).isPrint())
            key.characters = text;
    }
    return key;
}

Decision decide(const Key& key, const State& state)
{
    // Escape, whatever else is held.
    if (key.key == Qt::Key_Escape)
        return handled(Action::escape);

    const bool command = key.modifiers & Qt::ControlModifier;
    const bool option = key.modifiers & Qt::AltModifier;
    const bool shift = key.modifiers & Qt::ShiftModifier;
    const QString chars = key.characters.toLower();
    const bool list = state.focus == Focus::list;

    if (command && shift && !option) {
        if (chars == u"z")
            return handled(Action::redo);
        if (chars == u"c")
            return handled(Action::copyList);
        if (chars == u"m")
            return handled(Action::merge);
        return notHandled();
    }
    if (command && option && !shift)
        return chars == u"c" && list ? handled(Action::copyFiles) : notHandled();
    if (command && option && shift)
        return notHandled();
    if (command) {
        if (isReturn(key.key))
            return state.canSend ? handled(Action::send) : notHandled();
        if (chars == u"w")
            return handled(Action::hide);
        if (chars == u"f")
            return handled(Action::focusSearch);
        if (chars == u"k")
            return handled(Action::openOptions);
        if (chars == u"z")
            return handled(Action::undo);
        if (chars == u"a" && list)
            return handled(Action::selectAll);
        if (chars == u"c" && list)
            return handled(Action::copyPlain);
        return notHandled();
    }
    if (option) {
        if (list && key.key == Qt::Key_Up)
            return handled(Action::moveNotesUp);
        if (list && key.key == Qt::Key_Down)
            return handled(Action::moveNotesDown);
        return notHandled();
    }
    if (!list)
        return notHandled();

    // No other modifier may be held for Return and Space: Caps Lock, Shift, Meta.
    const bool plain = !key.capsLock && !(key.modifiers & (Qt::ShiftModifier | Qt::MetaModifier));
    switch (key.key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!plain)
            return notHandled();
        return handled(state.selectedCount == 1 ? Action::beginEditing : Action::none);
    case Qt::Key_Space:
        return plain ? handled(Action::toggleDone) : notHandled();
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return handled(Action::deleteSelection);
    case Qt::Key_Left:
    case Qt::Key_Right:
        return handled(state.hasAnchor ? Action::toggleExpanded : Action::none);
    case Qt::Key_Down:
        if (shift)
            return handled(Action::moveSelectionDown, true);
        if (state.hasAnchor && state.anchorIsLastVisible)
            return handled(Action::leaveListDown);
        return handled(Action::moveSelectionDown);
    case Qt::Key_Up:
        // Up from the first note goes on to the places listed above it.
        if (!shift && state.hasAnchor && state.anchorIsFirstVisible && state.placesAbove)
            return handled(Action::leaveListUp);
        return handled(Action::moveSelectionUp, shift);
    default:
        return notHandled();
    }
}

} // namespace WorkspaceKeyMap
