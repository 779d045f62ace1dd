#include "catalog/NoteScope.h"

#include <QHashFunctions>

bool NoteScope::isEmpty() const
{
    return *this == NoteScope{};
}

QList<NoteScope::Breadcrumb> NoteScope::breadcrumbs() const
{
    QList<Breadcrumb> crumbs;
    if (providerID) {
        NoteScope level;
        level.providerID = providerID;
        level.providerName = providerName;
        crumbs.append({providerName.value_or(*providerID), level});
    }
    if (projectPath) {
        NoteScope level;
        level.providerID = providerID;
        level.providerName = providerName;
        level.projectPath = projectPath;
        level.projectName = projectName;
        QString label;
        if (projectName) {
            label = *projectName;
        } else {
            QString path = *projectPath;
            while (path.endsWith(QLatin1Char('/')))
                path.chop(1);
            const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
            label = last.isEmpty() ? *projectPath : last;
        }
        crumbs.append({label, level});
    }
    if (threadID)
        crumbs.append({threadName.value_or(QStringLiteral("Thread")), *this});
    return crumbs;
}

QString NoteScope::label() const
{
    const QList<Breadcrumb> crumbs = breadcrumbs();
    return crumbs.isEmpty() ? QStringLiteral("Notes") : crumbs.constLast().label;
}

size_t qHash(const NoteScope& scope, size_t seed)
{
    QtPrivate::QHashCombine combine;
    for (const std::optional<QString>* field : {&scope.providerID, &scope.providerName, &scope.projectPath,
                                                &scope.projectName, &scope.threadID, &scope.threadName}) {
        seed = combine(seed, field->has_value());
        seed = combine(seed, field->value_or(QString()));
    }
    return seed;
}
