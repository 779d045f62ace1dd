#pragma once

#include <QString>

// An interface text written in the source as UTF-8 (curly quotes, arrows, the ellipsis).
inline QString u(const char* text)
{
    return QString::fromUtf8(text);
}
