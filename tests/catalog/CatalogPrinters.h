#pragma once

// Readable failure messages for the catalog's records.

#include "catalog/CatalogTree.h"
#include "catalog/NoteScope.h"
#include "catalog/ProjectCatalog.h"
#include "usage/UsagePrinters.h"

#include <optional>
#include <ostream>

namespace catalogprinters {

inline void optionalField(std::ostream* out, const char* name, const std::optional<QString>& value)
{
    if (value)
        *out << ' ' << name << " \"" << value->toStdString() << '"';
}

} // namespace catalogprinters

inline void PrintTo(const ThreadEntry& thread, std::ostream* out)
{
    *out << '{' << thread.threadID.toStdString() << " \"" << thread.name.toStdString() << "\" "
         << thread.lastActive.toString(Qt::ISODate).toStdString();
    if (thread.session) {
        *out << " live ";
        PrintTo(*thread.session, out);
    }
    *out << '}';
}

inline void PrintTo(const ProjectEntry& project, std::ostream* out)
{
    *out << '{' << project.path.toStdString();
    catalogprinters::optionalField(out, "title", project.title);
    *out << ", threads [";
    for (qsizetype i = 0; i < project.threads.size(); ++i) {
        *out << (i ? ", " : "");
        PrintTo(project.threads.at(i), out);
    }
    *out << "]}";
}

inline void PrintTo(const ProjectCatalog::Match& match, std::ostream* out)
{
    *out << "{project " << match.project.path.toStdString() << ", thread ";
    PrintTo(match.thread, out);
    *out << '}';
}

inline void PrintTo(const NoteScope& scope, std::ostream* out)
{
    *out << '{';
    catalogprinters::optionalField(out, "provider", scope.providerID);
    catalogprinters::optionalField(out, "project", scope.projectPath);
    catalogprinters::optionalField(out, "thread", scope.threadID);
    catalogprinters::optionalField(out, "thread name", scope.threadName);
    *out << " }";
}
