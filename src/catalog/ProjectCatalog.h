#pragma once

#include <QString>

class ProjectCatalog {
public:
    // A leading "~" or "~user" expanded to that home folder, then trailing slashes removed
    // ("/" and "" stay as they are, "///" becomes "/"). Nothing else changes: no symbolic
    // link, "." or ".." is resolved.
    static QString normalizedPath(const QString& path);
};
