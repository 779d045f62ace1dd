#pragma once

// The files of the notes panel: which note attachments go to (the one selected note, else
// the draft), attaching files to it one after another off the GUI thread, filing a drop
// on the panel, removing an attachment, the URLs of the notes' files, and the clean-up of
// attachment folders nothing names any more. GUI thread only.

#include "shelfstore/DroppedPayload.h"
#include "workspace/WorkspacePanelHost.h"
#include "notes/AttachmentStore.h"
#include "notes/DraftStore.h"
#include "notes/WorkspaceStore.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace platform {
class Clock;
}

class WorkspaceAttachmentList final : public QObject {
    Q_OBJECT

public:
    WorkspaceAttachmentList(WorkspaceStore& store, DraftStore& draft, std::shared_ptr<AttachmentStore> attachments,
                            std::shared_ptr<platform::Clock> clock, WorkspacePanelHost& panel);

    AttachmentStore& attachments() const { return *m_attachments; }
    // The same store, for work that may outlive this list.
    std::shared_ptr<AttachmentStore> sharedStore() const { return m_attachments; }

    // The one selected note (not a marker) that attachments go to; none: the draft.
    std::optional<QUuid> attachmentTarget() const;
    int existingAttachmentCount() const;
    // The toast for rejected imports, named by the first reason.
    static QString attachmentErrorText(AttachmentImportError reason, int count);
    // Copies files, one after another off the GUI thread, onto the attachment target.
    // The source URLs that became attachments; empty while another import runs, when
    // a store failed to load, or when the note could not take them.
    QCoro::Task<QList<QUrl>> attachFiles(QList<QUrl> urls);
    // From a note, or from the draft without a note. The file stays until the clean-up.
    void removeAttachment(const QUuid& id, const std::optional<QUuid>& noteID);
    // Files a drop on the panel: text as a new note named after typedSource (blank text
    // adds nothing), files onto the one selected note, else as a new note in the scope.
    // The dropped file URLs that became attachments.
    QCoro::Task<QList<QUrl>> importDropped(DroppedPayload payload, std::optional<CaptureMetadata> typedSource);
    // Deletes attachment folders that neither the document, its backups nor the draft
    // name; nothing while an import runs, a drop is pending, or anything is unsaved.
    void cleanUpAttachments(bool dropPending);
    // The files of these notes' attachments that exist, in document order.
    QList<QUrl> attachmentURLs(const NoteSelection& ids) const;
    // Adds stored attachments to a note through the store's commit point; false when
    // the note could not take them or the commit was refused.
    bool addToNote(const QUuid& noteID, const QList<NoteAttachment>& attachments);

private:
    struct ImportBatch {
        QList<NoteAttachment> accepted;
        QList<QUrl> acceptedURLs;
        QList<AttachmentImportError> rejected;
    };
    QCoro::Task<ImportBatch> importBatch(QList<QUrl> urls, int count);
    QList<QUrl> applyAttachments(const std::optional<QUuid>& target, const ImportBatch& batch);
    QList<QUrl> applyDroppedFiles(const NoteScope& scope, const ImportBatch& batch);
    // The import's records are stored or given up: a clean-up may judge them now.
    void settle(const QList<NoteAttachment>& attachments);

    WorkspaceStore& m_store;
    DraftStore& m_draft;
    std::shared_ptr<AttachmentStore> m_attachments;
    std::shared_ptr<platform::Clock> m_clock;
    WorkspacePanelHost& m_panel;
};
