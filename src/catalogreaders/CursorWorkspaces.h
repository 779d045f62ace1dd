#pragma once

// Cursor's workspace storage: one folder per workspace, each with a "workspace.json"
// naming the workspace's folder and a "state.vscdb" whose composer data lists the
// workspace's conversations. Read by the catalog and by the Cursor session monitor.
// Stateless; any thread; never fails (what cannot be read is left out).

#include "catalogreaders/CatalogRecords.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace CursorWorkspaces {

struct Workspace {
    QString directory; // the storage folder
    QString folder;    // the workspace's own folder
    QDateTime modified; // of "workspace.json"; the distant past when unknown
    bool operator==(const Workspace&) const = default;
};

struct Composer {
    QString id;
    std::optional<QString> name;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    bool operator==(const Composer&) const = default;
};

// The folder below a configuration root: "$XDG_CONFIG_HOME/Cursor/User/workspaceStorage".
QString storageRoot();

// One workspace per storage folder whose "workspace.json" names a "file:" folder,
// in listing order.
QList<Workspace> workspaces(const QString& root);
std::optional<Workspace> workspace(const QString& directory);

// The composers of one "state.vscdb", in their stored order.
QList<Composer> composers(const QString& database);

// Every composer of every workspace as a "cursor" thread record.
ThreadRecords threadRecords(const QString& root);

// Composer id to workspace folder; an id in several workspaces maps to the last listed.
QHash<QString, QString> composerFolders(const QString& root);

} // namespace CursorWorkspaces
