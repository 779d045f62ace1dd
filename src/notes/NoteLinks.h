#pragma once

// What the note-link backfill asks of the project catalog, as plain lookups, so the
// store does not depend on how the catalog is built or refreshed.

#include "catalogreaders/CatalogRecords.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

struct NoteLinkLookups {
    // The history records of a provider whose time span contains the date.
    std::function<ThreadRecords(const QString& providerID, const QDateTime& date)> threads;
    // The name that the catalog's tree shows for a thread of the provider's project at
    // the (normalised) path; none when the tree lists no such thread.
    std::function<std::optional<QString>(const QString& providerID, const QString& projectPath,
                                         const QString& threadID)>
        threadName;
};

// The agents' desktop applications whose captures can be linked, by the application ids
// they are recorded under: the macOS bundle identifiers and the window classes that the
// same applications carry on Linux.
namespace AgentApps {
bool isClaudeDesktop(const QString& appID);
bool isCodexDesktop(const QString& appID);
bool isCursor(const QString& appID);
} // namespace AgentApps
