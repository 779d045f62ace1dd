#include "catalog/CodexProjectHistory.h"

#include "core/Sqlite.h"
#include "catalogreaders/CatalogText.h"
#include "catalogreaders/HistoryFiles.h"
#include "catalog/ProjectCatalog.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace CodexProjectHistory {

namespace {

// The whole text as a finite number: no blank around it, nothing after it.
std::optional<double> number(const QString& text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void readStateStore(const QString& path, int limit, Rows& rows)
{
    const SqliteDatabase db = openReadOnlyDatabase(path);
    if (!db)
        return;
    const QString sql = QStringLiteral("SELECT id, title, cwd, created_at_ms, updated_at_ms FROM threads\n"
                                       "WHERE archived = 0 AND cwd != '' AND thread_source = 'user'\n"
                                       "ORDER BY updated_at_ms DESC LIMIT ")
                        + QString::number(limit);
    for (const QStringList& columns : queryRows(db.get(), sql, 5)) {
        if (columns.size() != 5)
            continue;
        const auto updated = number(columns.at(4));
        if (!updated)
            continue;
        const auto created = number(columns.at(3));
        const QString& id = columns.at(0);
        if (!rows.byID.contains(id))
            rows.order.append(id);
        rows.byID.insert(id, Row{columns.at(1), columns.at(2),
                                 created ? std::optional(HistoryFiles::fromMilliseconds(*created)) : std::nullopt,
                                 HistoryFiles::fromMilliseconds(*updated)});
    }
}

void readDesktopStore(const QString& path, int limit, Rows& rows)
{
    const SqliteDatabase db = openReadOnlyDatabase(path);
    if (!db)
        return;
    const QString sql = QStringLiteral("SELECT thread_id, display_title, cwd, source_created_at, source_updated_at\n"
                                       "FROM local_thread_catalog WHERE cwd != ''\n"
                                       "ORDER BY source_updated_at DESC LIMIT ")
                        + QString::number(limit);
    for (const QStringList& columns : queryRows(db.get(), sql, 5)) {
        if (columns.size() != 5)
            continue;
        const auto updated = number(columns.at(4));
        if (!updated)
            continue;
        const QString& id = columns.at(0);
        const auto stored = rows.byID.find(id);
        if (stored != rows.byID.end()) {
            // The state store's folder and times stay; only a real title is taken.
            if (!columns.at(1).isEmpty())
                stored->title = columns.at(1);
            continue;
        }
        const auto created = number(columns.at(3));
        rows.byID.insert(id, Row{columns.at(1), columns.at(2),
                                 created ? std::optional(HistoryFiles::fromSeconds(*created)) : std::nullopt,
                                 HistoryFiles::fromSeconds(*updated)});
        rows.order.append(id);
    }
}

bool isStringArray(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isString(); });
}

bool isObjectOfObjects(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    return std::all_of(object.begin(), object.end(), [](const QJsonValueConstRef v) { return v.isObject(); });
}

} // namespace

std::optional<DesktopProjects::Project> DesktopProjects::project(const QString& threadID, const QString& cwd) const
{
    const auto assigned = assignments.constFind(threadID);
    if (assigned != assignments.constEnd()) {
        for (const Project& candidate : projects) {
            if (candidate.id == *assigned)
                return candidate;
        }
        return std::nullopt;
    }
    if (projectless.contains(threadID))
        return std::nullopt;
    const QString folder = ProjectCatalog::normalizedPath(cwd);
    for (const Project& candidate : projects) {
        if (ProjectCatalog::normalizedPath(candidate.root) == folder)
            return candidate;
    }
    return std::nullopt;
}

std::optional<DesktopProjects> desktopProjects(const QString& path)
{
    const auto state = HistoryFiles::readObject(path);
    if (!state || state->isEmpty())
        return std::nullopt;
    const QJsonValue local = state->value(QLatin1String("local-projects"));
    if (!isObjectOfObjects(local))
        return std::nullopt;

    DesktopProjects result;
    const QJsonObject members = local.toObject();
    for (auto it = members.begin(); it != members.end(); ++it) {
        const QJsonObject member = it.value().toObject();
        const QJsonValue name = member.value(QLatin1String("name"));
        const QJsonValue roots = member.value(QLatin1String("rootPaths"));
        if (!name.isString() || !isStringArray(roots) || roots.toArray().isEmpty())
            continue;
        result.projects.append({it.key(), name.toString(), roots.toArray().first().toString()});
    }

    const QJsonValue order = state->value(QLatin1String("project-order"));
    if (isStringArray(order)) {
        QHash<QString, qsizetype> position;
        const QJsonArray ids = order.toArray();
        for (qsizetype i = ids.size() - 1; i >= 0; --i)
            position.insert(ids.at(i).toString(), i); // the first mention counts
        const auto rank = [&](const DesktopProjects::Project& p) {
            return position.value(p.id, std::numeric_limits<qsizetype>::max());
        };
        std::stable_sort(result.projects.begin(), result.projects.end(),
                         [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    }

    const QJsonValue assignments = state->value(QLatin1String("thread-project-assignments"));
    if (isObjectOfObjects(assignments)) {
        const QJsonObject threads = assignments.toObject();
        for (auto it = threads.begin(); it != threads.end(); ++it) {
            const QJsonValue project = it.value().toObject().value(QLatin1String("projectId"));
            if (project.isString())
                result.assignments.insert(it.key(), project.toString());
        }
    }

    const QJsonValue projectless = state->value(QLatin1String("projectless-thread-ids"));
    if (isStringArray(projectless)) {
        for (const QJsonValue& id : projectless.toArray())
            result.projectless.insert(id.toString());
    }
    return result;
}

std::optional<QUrl> threadLink(const QString& threadID)
{
    const QUrl url(QStringLiteral("codex://threads/") + QString::fromLatin1(QUrl::toPercentEncoding(threadID)),
                   QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<ThreadRecord> threadRecord(const QString& threadID, const Rows& rows,
                                         const std::optional<DesktopProjects>& desktopProjects)
{
    const auto row = rows.byID.constFind(threadID);
    if (row == rows.byID.constEnd())
        return std::nullopt;
    ThreadRecord record;
    if (desktopProjects) {
        const auto project = desktopProjects->project(threadID, row->cwd);
        if (!project)
            return std::nullopt;
        record.projectPath = project->root;
        record.projectName = project->name;
    } else {
        record.projectPath = row->cwd;
    }
    record.providerID = QStringLiteral("codex");
    record.threadID = QStringLiteral("codex:") + threadID;
    record.name = shortTitle(row->title.isEmpty() ? threadID.left(8) : row->title);
    record.startedAt = row->startedAt;
    record.lastActive = row->lastActive;
    record.link = threadLink(threadID);
    return record;
}

ThreadRecords threads(const QString& stateStore, const QString& desktopStore, const QString& globalState, int limit)
{
    Rows rows;
    readStateStore(stateStore, limit, rows);
    readDesktopStore(desktopStore, limit, rows);
    const auto projects = desktopProjects(globalState);
    ThreadRecords result;
    for (const QString& id : std::as_const(rows.order)) {
        if (auto record = threadRecord(id, rows, projects))
            result.append(std::move(*record));
    }
    return result;
}

} // namespace CodexProjectHistory
