#pragma once

// Text that comes from outside (file names, session titles, prompts, project names) is
// shown as it is written. Qt takes a tooltip, or a label left to guess its format, that
// looks like markup for rich text: a file named "<font size=7>…" would be drawn large.

#include <QString>

class QLabel;

namespace PlainText {

// A tooltip that shows text as written: unchanged when Qt would not take it for markup,
// else the same characters escaped inside a paragraph that keeps its line breaks.
QString toolTip(const QString& text);

// A menu item's title that shows every "&" of text (one alone would mark a shortcut letter).
QString menuText(const QString& text);

// The label draws its text as written, whatever it looks like.
void keepPlain(QLabel& label);

} // namespace PlainText
