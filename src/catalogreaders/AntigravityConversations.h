#pragma once

// Antigravity's conversation summaries ("~/.gemini/antigravity/conversation_summaries.db"),
// read-only, and the catalog's thread records made of them. Stateless; any thread;
// never fails (what cannot be read gives fewer rows).

#include "catalogreaders/CatalogRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace AntigravityConversations {

struct Row {
    QString id;
    QString title;
    QString preview;
    std::optional<QString> workspace; // the folder of the first workspace URI, when a file URL
    QString status;
    QDateTime lastModified;
    QString parentID;  // "" for a top-level conversation
    QString agentName; // "" for a conversation the user started

    // The title shown for the conversation: the title, else the first non-empty line of
    // the preview, else "<Agent Name> agent", else "Antigravity".
    QString displayTitle() const;

    bool operator==(const Row&) const = default;
};

// "~/.gemini/antigravity/conversation_summaries.db".
QString databasePath();

// The rows that are not killed, in the database's order; rows whose time cannot be read
// are left out. Empty when the database is missing or unreadable.
QList<Row> rows(const QString& database);

// "2025-05-01 10:20:30.123456+00:00" and the like: a blank between date and time counts
// as "T", the fraction is cut or padded to milliseconds; a zone is required.
std::optional<QDateTime> parseModifiedTime(const QString& text);

// The path of the first element of a JSON array of strings when that is a "file:" URL.
std::optional<QString> workspacePath(const QString& workspaceURIs);

// The top-level conversations the user started that have a workspace, as "gemini"
// thread records, in input order.
ThreadRecords threadRecords(const QList<Row>& rows);

} // namespace AntigravityConversations
