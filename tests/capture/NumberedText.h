#pragma once

// A long text of numbered lines, the same in the tests and their helper applications, so
// that a piece lost, repeated or reordered on the way shows.

#include <QString>

inline QString numberedText(qsizetype size)
{
    QString text;
    text.reserve(size + 16);
    for (int line = 0; text.size() < size; ++line)
        text += QStringLiteral("line %1\n").arg(line);
    text.truncate(size);
    return text;
}
