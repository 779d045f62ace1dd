#pragma once

// Project folders as the catalog keys them.

#include <QString>

namespace CatalogPaths {
// A leading "~" or "~user" expanded to that home folder, then trailing slashes removed
// ("/" and "" stay as they are, "///" becomes "/"). Nothing else changes: no symbolic
// link, "." or ".." is resolved.
QString normalizedPath(const QString& path);
} // namespace CatalogPaths
