#pragma once

#include <QString>

#include <optional>

// The first non-empty line of a text, trimmed of spaces and tabs, cut to `limit`
// characters with a trailing ellipsis. None when nothing readable is left.
std::optional<QString> excerpt(const QString& text, int limit);
