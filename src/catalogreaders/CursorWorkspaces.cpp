#include "catalogreaders/CursorWorkspaces.h"

#include "core/Sqlite.h"
#include "catalogreaders/CatalogText.h"
#include "catalogreaders/HistoryFiles.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace CursorWorkspaces {

namespace {

const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);

std::optional<QDateTime> millisecondsOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return HistoryFiles::fromMilliseconds(value.toDouble());
}

} // namespace

QString storageRoot()
{
    return platform::otherToolConfigFolder(QStringLiteral("Cursor"), QStringLiteral("User/workspaceStorage"));
}

std::optional<Workspace> workspace(const QString& directory)
{
    const QString file = directory + QStringLiteral("/workspace.json");
    const auto object = HistoryFiles::readObject(file);
    if (!object)
        return std::nullopt;
    const QJsonValue folderValue = object->value(QLatin1String("folder"));
    if (!folderValue.isString())
        return std::nullopt;
    const auto folder = fileURLPath(folderValue.toString());
    if (!folder)
        return std::nullopt;
    QDateTime modified = QFileInfo(file).lastModified().toUTC();
    if (!modified.isValid())
        modified = distantPast;
    return Workspace{directory, *folder, modified};
}

QList<Workspace> workspaces(const QString& root)
{
    QList<Workspace> result;
    for (const QString& name : HistoryFiles::entries(root)) {
        if (auto found = workspace(root + QLatin1Char('/') + name))
            result.append(std::move(*found));
    }
    return result;
}

QList<Composer> composers(const QString& database)
{
    const SqliteDatabase db = openReadOnlyDatabase(database);
    if (!db)
        return {};
    const QStringList values =
        queryColumn(db.get(), QStringLiteral("SELECT value FROM ItemTable WHERE key = 'composer.composerData'"));
    if (values.isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(values.first().toUtf8());
    const QJsonValue all = document.object().value(QLatin1String("allComposers"));
    if (!document.isObject() || !all.isArray())
        return {};
    const QJsonArray elements = all.toArray();
    for (const QJsonValue& element : elements) {
        if (!element.isObject())
            return {};
    }
    QList<Composer> result;
    for (const QJsonValue& element : elements) {
        const QJsonObject composer = element.toObject();
        const QJsonValue id = composer.value(QLatin1String("composerId"));
        if (!id.isString())
            continue;
        const QJsonValue name = composer.value(QLatin1String("name"));
        result.append(Composer{id.toString(), name.isString() ? std::optional<QString>(name.toString()) : std::nullopt,
                               millisecondsOf(composer.value(QLatin1String("createdAt"))),
                               millisecondsOf(composer.value(QLatin1String("lastUpdatedAt")))});
    }
    return result;
}

ThreadRecords threadRecords(const QString& root)
{
    ThreadRecords result;
    for (const Workspace& space : workspaces(root)) {
        for (const Composer& composer : composers(space.directory + QStringLiteral("/state.vscdb"))) {
            ThreadRecord record;
            record.providerID = QStringLiteral("cursor");
            record.projectPath = space.folder;
            record.threadID = QStringLiteral("cursor:") + composer.id;
            record.name = shortTitle(composer.name.value_or(composer.id.left(8)));
            record.startedAt = composer.createdAt;
            record.lastActive = composer.updatedAt.value_or(space.modified);
            result.append(std::move(record));
        }
    }
    return result;
}

QHash<QString, QString> composerFolders(const QString& root)
{
    QHash<QString, QString> result;
    for (const Workspace& space : workspaces(root)) {
        for (const Composer& composer : composers(space.directory + QStringLiteral("/state.vscdb")))
            result.insert(composer.id, space.folder);
    }
    return result;
}

} // namespace CursorWorkspaces
