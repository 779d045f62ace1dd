#pragma once

// The six fonts of the workspace and shelf views. Sizes are design points, one
// device-independent pixel each (the notch's fonts follow the same rule).

#include <QFont>

namespace WorkspaceFonts {

// 13 pt regular: the composer and the inline note editor.
const QFont& composer();
// 13 pt regular: note texts, row titles, messages.
const QFont& body();
// 15 pt semibold: empty-state and form titles.
const QFont& headline();
// 11 pt regular: captions, crumbs, toasts.
const QFont& caption();
// 11 pt semibold: section headers, the last crumb.
const QFont& captionStrong();
// 11 pt monospaced: key hints.
const QFont& mono();

// The system font at a design size and weight.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal);

} // namespace WorkspaceFonts
