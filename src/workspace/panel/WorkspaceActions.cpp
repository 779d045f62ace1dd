#include "workspace/panel/WorkspaceActions.h"

#include "shelf/DroppedPayload.h"
#include "workspace/panel/WorkspaceViewModel.h"

namespace WorkspaceActions {

void copySelection(WorkspaceViewModel&, bool) {}
void copyFiles(WorkspaceViewModel&) {}

std::optional<QString> sendText(const WorkspaceViewModel&)
{
    return std::nullopt;
}

QList<SendBar::Item> sendItems(const WorkspaceViewModel&)
{
    return {};
}

std::optional<QString> lastDestinationID(const WorkspaceViewModel&)
{
    return std::nullopt;
}

void send(WorkspaceViewModel&) {}
void sendTo(WorkspaceViewModel&, const QString&) {}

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

bool pasteImage(WorkspaceViewModel&)
{
    return false;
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
