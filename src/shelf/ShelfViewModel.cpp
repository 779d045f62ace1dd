#include "shelf/ShelfViewModel.h"

ShelfViewModel::ShelfViewModel(ShelfStore& store, QObject* parent) : QObject(parent), m_store(store)
{
    connect(&store, &ShelfStore::changed, this, &ShelfViewModel::changed);
}

void ShelfViewModel::setItems(const QList<ShelfStore::Item>& items)
{
    m_items = items;
    Q_EMIT changed();
}

void ShelfViewModel::setApps(const QList<App>& apps)
{
    m_apps = apps;
    Q_EMIT changed();
}

void ShelfViewModel::setTree(const CatalogTree& tree)
{
    m_tree = tree;
    Q_EMIT changed();
}

QString ShelfViewModel::countText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 item") : QString::number(count) + QStringLiteral(" items");
}

NoteScope ShelfViewModel::appScope(const App& app)
{
    NoteScope scope;
    scope.providerID = app.id;
    scope.providerName = app.name;
    return scope;
}

NoteScope ShelfViewModel::projectScope(const App& app, const ProjectEntry& project)
{
    NoteScope scope = appScope(app);
    scope.projectPath = project.path;
    scope.projectName = project.title;  // the stored title, not the displayed one
    return scope;
}

NoteScope ShelfViewModel::threadScope(const App& app, const ProjectEntry& project, const ThreadEntry& thread)
{
    NoteScope scope = projectScope(app, project);
    scope.threadID = thread.threadID;
    scope.threadName = thread.name;
    return scope;
}

#include "moc_ShelfViewModel.cpp"
