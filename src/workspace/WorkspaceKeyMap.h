#pragma once

// The workspace panel's keyboard map: which command a key that no view in the panel
// took stands for, given the panel's focus and selection. Pure: the window controller
// reads the state, asks the map, and runs the answer.
//
// Modifiers on this desktop: Ctrl takes the place of Command, Alt of Option and
// Meta (Super) of Control; Caps Lock comes from the X key state.

#include <QKeyEvent>
#include <QString>

namespace WorkspaceKeyMap {

enum class Focus { composer, search, list };

enum class Action {
    none,              // handled, nothing to do (or not handled: see Decision::handled)
    escape,            // handleEscape
    redo,
    undo,
    copyList,          // copy the selected notes as a list
    copyPlain,         // copy the selected notes as plain text
    copyFiles,
    merge,
    send,              // send to the last destination
    hide,
    focusSearch,
    openOptions,       // open the header's options menu
    selectAll,
    moveNotesUp,       // move the selected notes one place
    moveNotesDown,
    beginEditing,      // edit the one selected note
    toggleDone,
    deleteSelection,
    toggleExpanded,    // of the anchor note
    moveSelectionUp,   // the keyboard cursor; Decision::extend says whether the selection grows
    moveSelectionDown,
    leaveListDown,     // clear the selection and give the composer the focus
    leaveListUp,       // clear the selection and give the places above the notes the focus
};

struct Key {
    int key = 0;                              // Qt::Key
    Qt::KeyboardModifiers modifiers;          // Qt's modifiers (keypad included)
    bool capsLock = false;
    QString characters;                       // the characters ignoring modifiers, lower case for letters
};

struct State {
    Focus focus = Focus::composer;
    bool canSend = false;             // there is send text and at least one destination
    int selectedCount = 0;            // notes (not markers) selected
    bool hasAnchor = false;
    bool anchorIsLastVisible = false; // the anchor is the last visible note
    bool anchorIsFirstVisible = false;
    bool placesAbove = false;         // agents, projects or conversations are listed above the notes
};

struct Decision {
    bool handled = false;
    Action action = Action::none;
    bool extend = false;

    friend bool operator==(const Decision&, const Decision&) = default;
};

Decision decide(const Key& key, const State& state);

// Keys the panel binds that text fields pass on instead of handling themselves:
// Ctrl+Return, Ctrl+W, Ctrl+F, Ctrl+K, Ctrl+Shift+C, Ctrl+Shift+M.
bool isPanelKey(const QKeyEvent& event);

// The key as the map reads it: letters by their key (so Ctrl and Shift do not change
// them), Caps Lock from the native X state where Qt runs on X11.
Key keyFrom(const QKeyEvent& event);

} // namespace WorkspaceKeyMap
