#include "sessions/AntigravityConversations.h"

#include "app/core/Sqlite.h"
#include "app/core/TextFormats.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace AntigravityConversations {

namespace {

const char* const rowQuery = "SELECT conversation_id, title, preview, workspace_uris, status, last_modified_time,\n"
                             "       parent_conversation_id, agent_name\n"
                             "FROM conversation_summaries WHERE killed = 0";

QString capitalisedWords(const QString& text)
{
    QString out = text.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (start && c.isLetter())
            c = c.toUpper();
        start = c.isSpace();
    }
    return out;
}

} // namespace

QString databaseIn(const QString& home)
{
    return home + QStringLiteral("/.gemini/antigravity/conversation_summaries.db");
}

bool isWorkingStatus(const QString& status)
{
    return status == QLatin1String("CASCADE_RUN_STATUS_RUNNING") || status == QLatin1String("CASCADE_RUN_STATUS_BUSY")
        || status == QLatin1String("CASCADE_RUN_STATUS_CANCELING");
}

QString Row::displayTitle() const
{
    if (!title.isEmpty())
        return shortTitle(title);
    for (const QString& line : preview.split(QLatin1Char('\n'))) {
        if (!line.isEmpty())
            return shortTitle(line);
    }
    if (!agentName.isEmpty())
        return capitalisedWords(agentName) + QStringLiteral(" agent");
    return QStringLiteral("Antigravity");
}

QList<Row> rows(const QString& database)
{
    QList<Row> out;
    if (!QFileInfo::exists(database))
        return out;
    const SqliteDatabase db = openReadOnlyDatabase(database);
    if (!db)
        return out;
    for (const QStringList& columns : queryRows(db.get(), QString::fromLatin1(rowQuery), 8)) {
        const std::optional<QDateTime> modified = parseModifiedTime(columns[5]);
        if (!modified)
            continue;
        out.append(Row{columns[0], columns[1], columns[2], workspacePath(columns[3]), columns[4], *modified,
                       columns[6], columns[7]});
    }
    return out;
}

QHash<QString, Row> index(const QList<Row>& rows)
{
    QHash<QString, Row> byID;
    for (const Row& row : rows) {
        if (!byID.contains(row.id))
            byID.insert(row.id, row);
    }
    return byID;
}

Row root(const Row& row, const QHash<QString, Row>& index)
{
    Row current = row;
    QSet<QString> seen{row.id};
    while (!current.parentID.isEmpty()) {
        const auto parent = index.constFind(current.parentID);
        if (parent == index.cend() || seen.contains(parent->id))
            break;
        seen.insert(parent->id);
        current = *parent;
    }
    return current;
}

QList<Row> workingRoots(const QList<Row>& rows)
{
    const QHash<QString, Row> byID = index(rows);
    QList<Row> roots;
    QHash<QString, qsizetype> positions;
    for (const Row& row : rows) {
        if (!isWorkingStatus(row.status))
            continue;
        const Row top = root(row, byID);
        if (const auto it = positions.constFind(top.id); it != positions.cend()) {
            roots[*it] = top;
        } else {
            positions.insert(top.id, roots.size());
            roots.append(top);
        }
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Row& a, const Row& b) { return a.lastModified > b.lastModified; });
    return roots;
}

ThreadRecords threadRecords(const QList<Row>& rows)
{
    ThreadRecords records;
    for (const Row& row : rows) {
        if (!row.parentID.isEmpty() || !row.agentName.isEmpty() || !row.workspace)
            continue;
        ThreadRecord record;
        record.providerID = QStringLiteral("gemini");
        record.projectPath = *row.workspace;
        record.threadID = QStringLiteral("antigravity:") + row.id;
        record.name = row.displayTitle();
        record.lastActive = row.lastModified;
        records.append(std::move(record));
    }
    return records;
}

std::optional<QDateTime> parseModifiedTime(QString text)
{
    text.replace(QLatin1Char(' '), QLatin1Char('T'));
    return parseISO8601Date(text);
}

std::optional<QString> workspacePath(const QString& uris)
{
    const QJsonDocument document = QJsonDocument::fromJson(uris.toUtf8());
    if (!document.isArray() || document.array().isEmpty())
        return std::nullopt;
    const QJsonArray array = document.array();
    for (const QJsonValue& value : array) {
        if (!value.isString())
            return std::nullopt;
    }
    const QUrl url(array.first().toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file") || url.path().isEmpty())
        return std::nullopt;
    return url.path(QUrl::FullyDecoded);
}

} // namespace AntigravityConversations
