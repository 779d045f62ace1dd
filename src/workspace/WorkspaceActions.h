#pragma once

// The view model's attachment, copy and send commands as the panel's views and keys
// call them, in one place.

#include "workspace/SendBar.h"
#include "notes/NoteRecords.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

class DroppedPayload;
class WorkspaceViewModel;

namespace WorkspaceActions {

void copySelection(WorkspaceViewModel& model, bool asList);
void copyFiles(WorkspaceViewModel& model);
// The text a send would deliver; none without selected notes.
std::optional<QString> sendText(const WorkspaceViewModel& model);
QList<SendBar::Item> sendItems(const WorkspaceViewModel& model);
std::optional<QString> lastDestinationID(const WorkspaceViewModel& model);
void send(WorkspaceViewModel& model);
void sendTo(WorkspaceViewModel& model, const QString& destinationID);
void removeAttachment(WorkspaceViewModel& model, const QUuid& attachmentID, const std::optional<QUuid>& noteID);
void cleanUpAttachments(WorkspaceViewModel& model);
// Attaches the files to the one selected note, else to the draft.
void attachFiles(WorkspaceViewModel& model, const QStringList& paths);
// Attaches an image from the clipboard; false when the clipboard holds none.
bool pasteImage(WorkspaceViewModel& model);

// Files a drop on the panel; the dropped file paths that became attachments.
QCoro::Task<QStringList> importDropped(WorkspaceViewModel& model, DroppedPayload payload);

} // namespace WorkspaceActions
