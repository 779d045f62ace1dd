#include "workspace/WorkspaceKeyMap.h"
#include "workspace/WorkspacePrinters.h"

#include <gtest/gtest.h>

using namespace WorkspaceKeyMap;

namespace {

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;
constexpr auto Meta = Qt::MetaModifier;

struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString characters;
    State state;
    Decision expected;
    bool capsLock = false;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

State focus(Focus f)
{
    State s;
    s.focus = f;
    return s;
}

State list(int selected = 1, bool anchor = true, bool last = false)
{
    State s;
    s.focus = Focus::list;
    s.selectedCount = selected;
    s.hasAnchor = anchor;
    s.anchorIsLastVisible = last;
    return s;
}

State sendable(bool canSend)
{
    State s;
    s.canSend = canSend;
    return s;
}

Decision yes(Action action, bool extend = false)
{
    return {true, action, extend};
}

const Decision no{};

// The first note chosen, with agents, projects or conversations listed above the notes.
State firstBelowPlaces(bool places)
{
    State s = list();
    s.anchorIsFirstVisible = true;
    s.placesAbove = places;
    return s;
}

class KeyMapTableTest : public ::testing::TestWithParam<Case> {};

TEST_P(KeyMapTableTest, decides)
{
    const Case& c = GetParam();
    Key key;
    key.key = c.key;
    key.modifiers = c.modifiers;
    key.characters = c.characters;
    key.capsLock = c.capsLock;
    EXPECT_EQ(decide(key, c.state), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, KeyMapTableTest,
    ::testing::Values(
        // Escape always goes to the escape cascade.
        Case{"escapeComposer", Qt::Key_Escape, {}, {}, focus(Focus::composer), yes(Action::escape)},
        Case{"escapeWithModifiers", Qt::Key_Escape, Ctrl | Shift | Alt, {}, list(), yes(Action::escape)},
        // Ctrl+Shift.
        Case{"redo", Qt::Key_Z, Ctrl | Shift, "z", focus(Focus::search), yes(Action::redo)},
        Case{"copyListAnyFocus", Qt::Key_C, Ctrl | Shift, "c", focus(Focus::composer), yes(Action::copyList)},
        Case{"mergeAnyFocus", Qt::Key_M, Ctrl | Shift, "m", focus(Focus::search), yes(Action::merge)},
        Case{"ctrlShiftOther", Qt::Key_X, Ctrl | Shift, "x", list(), no},
        // Ctrl+Alt.
        Case{"copyFilesList", Qt::Key_C, Ctrl | Alt, "c", list(), yes(Action::copyFiles)},
        Case{"copyFilesComposer", Qt::Key_C, Ctrl | Alt, "c", focus(Focus::composer), no},
        Case{"ctrlShiftAltZ", Qt::Key_Z, Ctrl | Shift | Alt, "z", list(), no},
        // Ctrl alone (Meta may be held).
        Case{"sendCan", Qt::Key_Return, Ctrl, {}, sendable(true), yes(Action::send)},
        Case{"sendCannot", Qt::Key_Return, Ctrl, {}, sendable(false), no},
        Case{"hide", Qt::Key_W, Ctrl, "w", focus(Focus::composer), yes(Action::hide)},
        Case{"hideWithMeta", Qt::Key_W, Ctrl | Meta, "w", list(), yes(Action::hide)},
        Case{"search", Qt::Key_F, Ctrl, "f", list(), yes(Action::focusSearch)},
        Case{"options", Qt::Key_K, Ctrl, "k", focus(Focus::composer), yes(Action::openOptions)},
        Case{"undo", Qt::Key_Z, Ctrl, "z", focus(Focus::search), yes(Action::undo)},
        Case{"selectAllList", Qt::Key_A, Ctrl, "a", list(), yes(Action::selectAll)},
        Case{"selectAllSearch", Qt::Key_A, Ctrl, "a", focus(Focus::search), no},
        Case{"copyPlainList", Qt::Key_C, Ctrl, "c", list(), yes(Action::copyPlain)},
        Case{"copyPlainComposer", Qt::Key_C, Ctrl, "c", focus(Focus::composer), no},
        Case{"ctrlNoCharacters", Qt::Key_F5, Ctrl, {}, list(), no},
        // Alt moves the selected notes, in the list only.
        Case{"altUpList", Qt::Key_Up, Alt, {}, list(), yes(Action::moveNotesUp)},
        Case{"altDownList", Qt::Key_Down, Alt | Shift, {}, list(), yes(Action::moveNotesDown)},
        Case{"altUpComposer", Qt::Key_Up, Alt, {}, focus(Focus::composer), no},
        // Plain keys act only in the list.
        Case{"returnComposer", Qt::Key_Return, {}, {}, focus(Focus::composer), no},
        Case{"returnOne", Qt::Key_Return, {}, {}, list(1), yes(Action::beginEditing)},
        Case{"returnTwo", Qt::Key_Return, {}, {}, list(2), yes(Action::none)},
        Case{"returnShift", Qt::Key_Return, Shift, {}, list(1), no},
        Case{"returnCapsLock", Qt::Key_Return, {}, {}, list(1), no, true},
        Case{"returnKeypad", Qt::Key_Enter, Qt::KeypadModifier, {}, list(1), yes(Action::beginEditing)},
        Case{"space", Qt::Key_Space, {}, " ", list(), yes(Action::toggleDone)},
        Case{"spaceCapsLock", Qt::Key_Space, {}, " ", list(), no, true},
        Case{"spaceMeta", Qt::Key_Space, Meta, " ", list(), no},
        Case{"backspace", Qt::Key_Backspace, Shift, {}, list(), yes(Action::deleteSelection)},
        Case{"forwardDelete", Qt::Key_Delete, {}, {}, list(), yes(Action::deleteSelection)},
        Case{"leftAnchor", Qt::Key_Left, {}, {}, list(), yes(Action::toggleExpanded)},
        Case{"rightNoAnchor", Qt::Key_Right, {}, {}, list(0, false), yes(Action::none)},
        Case{"downMiddle", Qt::Key_Down, {}, {}, list(1, true, false), yes(Action::moveSelectionDown)},
        Case{"downLast", Qt::Key_Down, {}, {}, list(1, true, true), yes(Action::leaveListDown)},
        Case{"shiftDownLast", Qt::Key_Down, Shift, {}, list(1, true, true), yes(Action::moveSelectionDown, true)},
        Case{"downNoAnchor", Qt::Key_Down, {}, {}, list(0, false, false), yes(Action::moveSelectionDown)},
        Case{"up", Qt::Key_Up, {}, {}, list(), yes(Action::moveSelectionUp)},
        Case{"shiftUp", Qt::Key_Up, Shift, {}, list(), yes(Action::moveSelectionUp, true)},
        // Up from the first note goes on to the places above it, when there are any.
        Case{"upFirstBelowPlaces", Qt::Key_Up, {}, {}, firstBelowPlaces(true), yes(Action::leaveListUp)},
        Case{"upFirstNoPlaces", Qt::Key_Up, {}, {}, firstBelowPlaces(false), yes(Action::moveSelectionUp)},
        Case{"shiftUpFirstBelowPlaces", Qt::Key_Up, Shift, {}, firstBelowPlaces(true),
             yes(Action::moveSelectionUp, true)},
        Case{"otherKey", Qt::Key_X, {}, "x", list(), no}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(KeyMapReadingTest, lettersComeFromTheKeyNotTheControlCharacter)
{
    const QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier,
                          QStringLiteral("\x03"));
    EXPECT_EQ(keyFrom(ctrlC).characters, QStringLiteral("c"));
    const QKeyEvent lockedReturn(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, 0x2,
                                 QStringLiteral("\r"));
    EXPECT_TRUE(keyFrom(lockedReturn).capsLock);
    EXPECT_TRUE(keyFrom(lockedReturn).characters.isEmpty());
}

} // namespace
