#include "sessions/AntigravityRoots.h"

#include <QSet>

#include <algorithm>

namespace AntigravityConversations {

bool isWorkingStatus(const QString& status)
{
    return status == QLatin1String("CASCADE_RUN_STATUS_RUNNING") || status == QLatin1String("CASCADE_RUN_STATUS_BUSY")
        || status == QLatin1String("CASCADE_RUN_STATUS_CANCELING");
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

} // namespace AntigravityConversations
