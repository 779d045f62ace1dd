#pragma once

// Codex's conversations: the state store ("~/.codex/state_5.sqlite") and the desktop
// store ("~/.codex/sqlite/codex-dev.db") merged into one thread list, filed under the
// desktop app's projects ("~/.codex/.codex-global-state.json") when that list exists.
// Stateless; any thread; never fails (a store that cannot be read adds nothing).

#include "catalogreaders/CatalogRecords.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace CodexProjectHistory {

struct Row {
    QString title;
    QString cwd;
    std::optional<QDateTime> startedAt;
    QDateTime lastActive;
    bool operator==(const Row&) const = default;
};

struct DesktopProjects {
    struct Project {
        QString id;
        QString name;
        QString root; // the project's first root path
        bool operator==(const Project&) const = default;
    };

    QList<Project> projects;             // in the desktop app's order
    QHash<QString, QString> assignments; // thread id to project id
    QSet<QString> projectless;           // threads filed under no project

    // The project a thread is filed under: its assignment, else none when it is
    // projectless, else the first project whose root is its working folder.
    std::optional<Project> project(const QString& threadID, const QString& cwd) const;

    bool operator==(const DesktopProjects&) const = default;
};

// The rows read so far by thread id, and the ids in the order they were first read.
struct Rows {
    QHash<QString, Row> byID;
    QStringList order;
};

// Both stores (at most `limit` newest threads of each) as "codex" thread records.
ThreadRecords threads(const QString& stateStore, const QString& desktopStore, const QString& globalState, int limit);

// The desktop app's project list; none when the file is missing, unreadable, over
// 16 MiB, or has no "local-projects" object of objects.
std::optional<DesktopProjects> desktopProjects(const QString& path);

// The record of one thread; none when it has no row or the desktop list files it nowhere.
std::optional<ThreadRecord> threadRecord(const QString& threadID, const Rows& rows,
                                         const std::optional<DesktopProjects>& desktopProjects);

// "codex://threads/<id>", the id percent-encoded so it stays one path segment.
std::optional<QUrl> threadLink(const QString& threadID);

} // namespace CodexProjectHistory
