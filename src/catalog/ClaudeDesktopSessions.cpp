#include "catalog/ClaudeDesktopSessions.h"

#include "catalogreaders/CatalogText.h"
#include "catalogreaders/HistoryFiles.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace ClaudeDesktopSessions {

namespace {

std::optional<QDateTime> millisecondsOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return HistoryFiles::fromMilliseconds(value.toDouble());
}

std::optional<Record> recordOf(const QString& path)
{
    const auto object = HistoryFiles::readObject(path);
    if (!object)
        return std::nullopt;
    const QJsonValue cli = object->value(QLatin1String("cliSessionId"));
    const QJsonValue session = object->value(QLatin1String("sessionId"));
    const QJsonValue cwd = object->value(QLatin1String("cwd"));
    const QJsonValue lastActivity = object->value(QLatin1String("lastActivityAt"));
    if (!cli.isString() || !session.isString() || !cwd.isString() || !lastActivity.isDouble())
        return std::nullopt;

    Record record;
    record.sessionID = session.toString();
    record.cliSessionID = cli.toString();
    const QJsonValue prior = object->value(QLatin1String("priorCliSessionIds"));
    if (prior.isArray()) {
        const QJsonArray ids = prior.toArray();
        if (std::all_of(ids.begin(), ids.end(), [](const QJsonValue& v) { return v.isString(); })) {
            for (const QJsonValue& id : ids)
                record.priorCliSessionIDs.append(id.toString());
        }
    }
    const QJsonValue title = object->value(QLatin1String("title"));
    record.title = title.isString() && !title.toString().isEmpty() ? title.toString() : record.cliSessionID.left(8);
    record.cwd = cwd.toString();
    record.createdAt = millisecondsOf(object->value(QLatin1String("createdAt")));
    record.lastActivityAt = *millisecondsOf(lastActivity);
    record.lastFocusedAt = millisecondsOf(object->value(QLatin1String("lastFocusedAt")));
    const QJsonValue archived = object->value(QLatin1String("isArchived"));
    record.isArchived = archived.isBool() && archived.toBool();
    return record;
}

// Depth first, entries by name; hidden files and folders are not entered.
void walk(const QString& folder, QList<Record>& out, int depth)
{
    if (depth > 64)
        return;
    for (const QString& name : HistoryFiles::entries(folder)) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            walk(path, out, depth + 1);
        else if (info.suffix() == QLatin1String("json") && info.isFile())
            if (auto record = recordOf(path))
                out.append(std::move(*record));
    }
}

} // namespace

QString folder()
{
    return platform::otherToolConfigFolder(QStringLiteral("Claude"), QStringLiteral("claude-code-sessions"));
}

QList<Record> records(const QString& folder)
{
    QList<Record> result;
    walk(folder, result, 0);
    return result;
}

std::optional<QUrl> continueLink(const QString& sessionID)
{
    const QUrl url(QStringLiteral("claude://code/continue?session=") + QString::fromLatin1(QUrl::toPercentEncoding(sessionID)),
                   QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

ThreadRecords threadRecords(const QList<Record>& records, const QString& providerID)
{
    ThreadRecords result;
    for (const Record& desktop : records) {
        if (desktop.isArchived)
            continue;
        ThreadRecord record;
        record.providerID = providerID;
        record.projectPath = desktop.cwd;
        record.threadID = QStringLiteral("claude:") + desktop.cliSessionID;
        record.name = shortTitle(desktop.title);
        record.startedAt = desktop.createdAt;
        record.lastActive = desktop.lastActivityAt;
        record.link = continueLink(desktop.sessionID);
        record.focusedAt = desktop.lastFocusedAt;
        result.append(std::move(record));
    }
    return result;
}

} // namespace ClaudeDesktopSessions
