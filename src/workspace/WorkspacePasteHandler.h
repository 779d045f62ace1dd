#pragma once

// An image on the pasteboard becomes an attachment of the attachment list's target (the
// one selected note, else the draft), converted to PNG and stored off the GUI thread.

#include "platform/Pasteboard.h"
#include "workspace/WorkspacePanelHost.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

class DraftStore;
class WorkspaceAttachmentList;

class WorkspacePasteHandler final : public QObject {
    Q_OBJECT

public:
    WorkspacePasteHandler(DraftStore& draft, WorkspaceAttachmentList& attachments, WorkspacePanelHost& panel);

    // False when there is no image (the caller pastes normally); true when the paste
    // was taken, refused with a toast, or swallowed while an import runs.
    bool pasteFromPasteboard(platform::Pasteboard& pasteboard);

private:
    QCoro::Task<> finishPaste(QByteArray data, std::optional<QUuid> target, int count);

    DraftStore& m_draft;
    WorkspaceAttachmentList& m_attachments;
    WorkspacePanelHost& m_panel;
};
