#include "catalogreaders/AntigravityConversations.h"

#include "core/Sqlite.h"
#include "catalogreaders/CatalogText.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace AntigravityConversations {

QString Row::displayTitle() const
{
    if (!title.isEmpty())
        return shortTitle(title);
    const QStringList lines = preview.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        return shortTitle(lines.first());
    if (agentName.isEmpty())
        return QStringLiteral("Antigravity");
    // Each word capitalised: first letter upper case, the rest lower case.
    QString capitalised = agentName.toLower();
    bool wordStart = true;
    for (QChar& c : capitalised) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return capitalised + QStringLiteral(" agent");
}

QString databasePath()
{
    return platform::homePath(QStringLiteral(".gemini/antigravity/conversation_summaries.db"));
}

std::optional<QDateTime> parseModifiedTime(const QString& text)
{
    QString normalised = text;
    normalised.replace(QLatin1Char(' '), QLatin1Char('T'));
    const qsizetype dot = normalised.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        qsizetype zone = -1;
        for (qsizetype i = dot + 1; i < normalised.size(); ++i) {
            const QChar c = normalised.at(i);
            if (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('Z')) {
                zone = i;
                break;
            }
        }
        if (zone >= 0) {
            const QString fraction = normalised.mid(dot + 1, zone - dot - 1).left(3).leftJustified(3, QLatin1Char('0'));
            normalised = normalised.left(dot + 1) + fraction + normalised.mid(zone);
        }
    }
    return parseISO8601Date(normalised);
}

std::optional<QString> workspacePath(const QString& workspaceURIs)
{
    const QJsonDocument document = QJsonDocument::fromJson(workspaceURIs.toUtf8());
    if (!document.isArray())
        return std::nullopt;
    const QJsonArray uris = document.array();
    if (uris.isEmpty())
        return std::nullopt;
    for (const QJsonValue& uri : uris) {
        if (!uri.isString())
            return std::nullopt;
    }
    return fileURLPath(uris.first().toString());
}

QList<Row> rows(const QString& database)
{
    if (!QFileInfo::exists(database))
        return {};
    const SqliteDatabase db = openReadOnlyDatabase(database);
    if (!db)
        return {};
    const QList<QStringList> found = queryRows(db.get(),
                                               QStringLiteral("SELECT conversation_id, title, preview, workspace_uris, "
                                                              "status, last_modified_time,\n"
                                                              "       parent_conversation_id, agent_name\n"
                                                              "FROM conversation_summaries WHERE killed = 0"),
                                               8);
    QList<Row> result;
    for (const QStringList& columns : found) {
        const auto modified = parseModifiedTime(columns.at(5));
        if (!modified)
            continue;
        result.append(Row{columns.at(0), columns.at(1), columns.at(2), workspacePath(columns.at(3)), columns.at(4),
                          *modified, columns.at(6), columns.at(7)});
    }
    return result;
}

ThreadRecords threadRecords(const QList<Row>& rows)
{
    ThreadRecords result;
    for (const Row& row : rows) {
        if (!row.parentID.isEmpty() || !row.agentName.isEmpty() || !row.workspace)
            continue;
        ThreadRecord record;
        record.providerID = QStringLiteral("gemini");
        record.projectPath = *row.workspace;
        record.threadID = QStringLiteral("antigravity:") + row.id;
        record.name = row.displayTitle();
        record.lastActive = row.lastModified;
        result.append(std::move(record));
    }
    return result;
}

} // namespace AntigravityConversations
