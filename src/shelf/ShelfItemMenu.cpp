#include "shelf/ShelfItemMenu.h"

#include "ui/PlainText.h"
#include "shelf/ShelfViewModel.h"

#include <QMenu>
#include <QPointer>

namespace {

// Filing goes through the model's callback at the time of the click.
void addFileAction(QMenu& menu, const QString& title, QPointer<ShelfViewModel> model, const ShelfStore::Item& item,
                   const NoteScope& scope)
{
    QObject::connect(menu.addAction(PlainText::menuText(title)), &QAction::triggered, &menu, [model, item, scope] {
        if (model && model->onFile)
            model->onFile(item, scope);
    });
}

} // namespace

void buildShelfItemMenu(QMenu& menu, const ShelfStore::Item& item, ShelfViewModel& model, std::function<void()> preview)
{
    QPointer<ShelfViewModel> weak(&model);
    QObject::connect(menu.addAction(QStringLiteral("Preview")), &QAction::triggered, &menu, [preview] {
        if (preview)
            preview();
    });
    menu.addSeparator();

    for (const ShelfViewModel::App& app : model.apps()) {
        QMenu* appMenu = menu.addMenu(QStringLiteral("File in ") + app.name);
        const QList<ProjectEntry> projects = model.tree().value(app.id);
        for (const ProjectEntry& project : projects) {
            QMenu* projectMenu = appMenu->addMenu(PlainText::menuText(project.displayTitle()));
            for (const ThreadEntry& thread : project.threads) {
                const QString title = thread.isLive() ? thread.name + QStringLiteral("  \u25CF") : thread.name;
                addFileAction(*projectMenu, title, weak, item, ShelfViewModel::threadScope(app, project, thread));
            }
            if (!project.threads.isEmpty())
                projectMenu->addSeparator();
            addFileAction(*projectMenu,
                          QStringLiteral("Under ") + project.displayTitle() + QStringLiteral(", no conversation"), weak,
                          item, ShelfViewModel::projectScope(app, project));
        }
        if (!projects.isEmpty())
            appMenu->addSeparator();
        addFileAction(*appMenu, QStringLiteral("Under ") + app.name + QStringLiteral(", no project"), weak, item,
                      ShelfViewModel::appScope(app));
    }

    menu.addSeparator();
    QObject::connect(menu.addAction(QStringLiteral("Remove from Shelf")), &QAction::triggered, &menu, [weak, item] {
        if (weak && weak->onRemove)
            weak->onRemove(item);
    });
}
