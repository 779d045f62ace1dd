#pragma once

// The setter of a published value, in one place: assigns the value when it differs and
// says whether it did, so the owner announces only real changes:
//     if (assignChanged(m_text, text))
//         Q_EMIT textChanged();

#include <utility>

template <typename T, typename U>
bool assignChanged(T& field, U&& value)
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    return true;
}
