#include "workspace/WorkspaceActions.h"

#include "shelfstore/DroppedPayload.h"
#include "workspace/WorkspaceViewModel.h"

namespace WorkspaceActions {

void copySelection(WorkspaceViewModel& model, bool asList)
{
    model.copySelection(asList);
}

void copyFiles(WorkspaceViewModel& model)
{
    model.copyFiles();
}

std::optional<QString> sendText(const WorkspaceViewModel& model)
{
    return model.sendText();
}

QList<SendBar::Item> sendItems(const WorkspaceViewModel& model)
{
    QList<SendBar::Item> items;
    for (const capture::SendDestination& destination : model.destinations())
        items.append(SendBar::Item{destination.id, destination.name, destination.glyph, destination.isLive});
    return items;
}

std::optional<QString> lastDestinationID(const WorkspaceViewModel& model)
{
    return model.lastDestinationID();
}

void send(WorkspaceViewModel& model)
{
    model.send();
}

void sendTo(WorkspaceViewModel& model, const QString& destinationID)
{
    for (const capture::SendDestination& destination : model.destinations()) {
        if (destination.id == destinationID) {
            model.sendTo(destination);
            return;
        }
    }
}

void removeAttachment(WorkspaceViewModel& model, const QUuid& attachmentID, const std::optional<QUuid>& noteID)
{
    model.removeAttachment(attachmentID, noteID);
}

void cleanUpAttachments(WorkspaceViewModel& model)
{
    model.cleanUpAttachments();
}

void attachFiles(WorkspaceViewModel& model, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    // Runs on; the model reports the result as a toast.
    [](WorkspaceViewModel& target, QList<QUrl> files) -> QCoro::Task<> {
        co_await target.attachFiles(std::move(files));
    }(model, std::move(urls));
}

bool pasteImage(WorkspaceViewModel& model)
{
    return model.pasteFromClipboard();
}

QCoro::Task<QStringList> importDropped(WorkspaceViewModel& model, DroppedPayload payload)
{
    const QList<QUrl> urls = co_await model.importDropped(std::move(payload));
    QStringList paths;
    for (const QUrl& url : urls)
        paths.append(url.toLocalFile());
    co_return paths;
}

} // namespace WorkspaceActions
