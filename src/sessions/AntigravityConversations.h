#pragma once

// Antigravity's conversation summaries: one row per conversation in its own
// SQLite database, read only. Answers which top-level conversations work now
// (a working sub-agent counts for its top-level conversation), what title a
// conversation shows, and which rows become catalog threads.

#include "catalog/CatalogRecords.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace AntigravityConversations {

struct Row {
    QString id;
    QString title;
    QString preview;
    std::optional<QString> workspace;
    QString status;
    QDateTime lastModified;
    QString parentID;
    QString agentName;

    QString displayTitle() const;
    bool operator==(const Row&) const = default;
};

// ".gemini/antigravity/conversation_summaries.db" below home.
QString databaseIn(const QString& home);

bool isWorkingStatus(const QString& status);
// The rows not killed, in the database's order; rows without a readable time are left out.
QList<Row> rows(const QString& database);
// Id to row; the first row of an id wins.
QHash<QString, Row> index(const QList<Row>& rows);
// The distinct top-level rows of all working rows, newest first.
QList<Row> workingRoots(const QList<Row>& rows);
// The top-level row of a row; a missing parent or a loop ends the walk.
Row root(const Row& row, const QHash<QString, Row>& index);
// Top-level conversations the user started in a folder, as catalog threads.
ThreadRecords threadRecords(const QList<Row>& rows);

std::optional<QDateTime> parseModifiedTime(QString text);
std::optional<QString> workspacePath(const QString& uris);

} // namespace AntigravityConversations
