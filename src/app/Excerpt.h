#pragma once

#include <QString>

#include <optional>

// The first line of a text that holds any character (empty lines before it are skipped),
// trimmed of spaces and tabs, cut to `limit` characters with a trailing ellipsis. None when
// that line is only spaces and tabs, even when a later line has words.
std::optional<QString> excerpt(const QString& text, int limit);
