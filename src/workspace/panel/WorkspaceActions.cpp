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
    if (noteID) {
        model.store().removeAttachment(attachmentID, *noteID, QDateTime::currentDateTimeUtc());
        return;
    }
    QList<NoteAttachment> kept = model.draft().attachments();
    kept.removeIf([&](const NoteAttachment& a) { return a.id == attachmentID; });
    model.draft().setAttachments(kept);
}

void cleanUpAttachments(WorkspaceViewModel&) {}
void attachFiles(WorkspaceViewModel&, const QStringList&) {}

bool pasteImage(WorkspaceViewModel&)
{
    return false;
}

QCoro::Task<QStringList> importDropped(WorkspaceViewModel&, DroppedPayload)
{
    co_return QStringList();
}

} // namespace WorkspaceActions
