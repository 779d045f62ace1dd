#pragma once

// How text gets out of and into each terminal emulator without a key the terminal turns
// into a control character for the program running in it. Drawn from each terminal's
// documented default bindings, as the Debian packages ship them (manual pages, handbooks,
// the default configuration files and settings schemas); nothing here assumes a
// re-binding by the user. Every terminal of the table is also tried as Debian installs it
// (tests/input/X11TerminalTest.cpp): capture with and without a selection, and a paste
// followed by Return, against a program that records every byte and signal it gets.

#include "platform/FrontWindow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace platform {

// Which X selection a paste chord inserts.
enum class PasteSource { primary, clipboard };

// What makes the terminal, as installed, ask the person before it passes a paste on to the
// program: a question of its own, which only the person may answer (a Return would).
struct PasteQuestion {
    enum class Where { none, inWindow, dialog };
    Where where = Where::none; // a line in the terminal's window, or a window of its own
    QString characters;        // any of these in the text makes it ask
    QString together;          // a text holding this and one of the characters; empty: any text
    qsizetype longerThan = 0;  // a text longer than this (UTF-16 units) makes it ask; 0: no limit
};

struct TerminalChord {
    std::uint32_t keysym;    // X keysym
    unsigned int modifiers;  // X masks: ShiftMask 1, ControlMask 4, Mod1Mask (Alt) 8
    friend bool operator==(const TerminalChord&, const TerminalChord&) = default;
};

struct TerminalBindings {
    QString name;            // "xterm", "GNOME Terminal", …
    QStringList wmClasses;   // WM_CLASS class or instance names, compared without case
    // A chord that copies the selection to CLIPBOARD and that the terminal takes for
    // itself whether or not anything is selected. None where the documented copy chord
    // passes through to the program when nothing is selected, or where there is none:
    // such a terminal is only ever read through its selection (PRIMARY), which every
    // terminal here sets as soon as text is selected in it.
    std::optional<TerminalChord> copy;
    // The chord that pastes, and the selection it pastes from.
    TerminalChord paste;
    PasteSource pasteFrom;
    PasteQuestion asks = {};
};

// Whether this terminal, as installed, holds a paste of this text behind its own question.
bool asksBeforePasting(const TerminalBindings& terminal, const QString& text);

// Every terminal whose bindings are known, in a fixed order.
const QList<TerminalBindings>& terminalTable();
// The entry for this window's application, or null when it is not in the table.
const TerminalBindings* terminalBindings(const AppWindow& window);
// Whether the window is a terminal emulator: one of the table or another known one.
bool isTerminalWindow(const AppWindow& window);

} // namespace platform
