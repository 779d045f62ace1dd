#pragma once

// The Claude desktop app's code-session records ("$XDG_CONFIG_HOME/Claude/
// claude-code-sessions/**.json"): one JSON file per session that the app started.
// Stateless; any thread; never fails (a file that cannot be used is left out).

#include "catalogreaders/CatalogRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ClaudeDesktopSessions {

struct Record {
    QString sessionID;    // the desktop app's own id
    QString cliSessionID; // the Claude Code conversation, also its transcript's file stem
    QStringList priorCliSessionIDs;
    QString title;
    QString cwd;
    std::optional<QDateTime> createdAt;
    QDateTime lastActivityAt;
    std::optional<QDateTime> lastFocusedAt;
    bool isArchived = false;
    bool operator==(const Record&) const = default;
};

// "$XDG_CONFIG_HOME/Claude/claude-code-sessions".
QString folder();

// Every usable record below the folder (hidden entries skipped), in walk order.
QList<Record> records(const QString& folder);

// The records that are not archived, as thread records of the given provider.
ThreadRecords threadRecords(const QList<Record>& records, const QString& providerID);

// "claude://code/continue?session=<id>", the id percent-encoded so it stays one value.
std::optional<QUrl> continueLink(const QString& sessionID);

} // namespace ClaudeDesktopSessions
