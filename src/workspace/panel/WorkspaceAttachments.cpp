// Files into and out of the notes: attaching to a note or the draft, filing a drop on
// the panel, removing an attachment and cleaning the attachment folder.

#include "workspace/panel/WorkspaceViewModel.h"

#include "core/Log.h"
#include "platform/Clock.h"
#include "shelf/DropFiling.h"

#include <QFileInfo>
#include <QPointer>

namespace {

QList<QUuid> idsOf(const QList<NoteAttachment>& attachments)
{
    QList<QUuid> ids;
    for (const NoteAttachment& a : attachments)
        ids.append(a.id);
    return ids;
}

} // namespace

std::optional<QUuid> WorkspaceViewModel::attachmentTarget() const
{
    if (m_selection.size() != 1)
        return std::nullopt;
    const QUuid id = *m_selection.constBegin();
    for (const Note& note : m_store.notes())
        if (note.id == id && !note.isMarker())
            return id;
    return std::nullopt;
}

int WorkspaceViewModel::existingAttachmentCount() const
{
    const std::optional<QUuid> target = attachmentTarget();
    if (!target)
        return int(m_draft.attachments().size());
    for (const Note& note : m_store.notes())
        if (note.id == *target)
            return int(note.attachments.size());
    return 0;
}

QString WorkspaceViewModel::attachmentErrorText(AttachmentImportError reason, int count)
{
    const QString subject = count == 1 ? QStringLiteral("That file") : QString::number(count) + QStringLiteral(" files");
    switch (reason) {
    case AttachmentImportError::notAFile:
        return subject + QStringLiteral(" not a file \u2014 folders can't be attached");
    case AttachmentImportError::unreadable:
        return subject + QStringLiteral(" couldn't be read");
    case AttachmentImportError::tooLarge:
        return subject + QStringLiteral(" too large \u2014 the limit is 100 MB each");
    case AttachmentImportError::tooMany:
        return QStringLiteral("A note holds at most 10 files");
    }
    return subject + QStringLiteral(" couldn't be read");
}

QCoro::Task<WorkspaceViewModel::ImportBatch> WorkspaceViewModel::importBatch(QList<QUrl> urls, int count)
{
    std::shared_ptr<AttachmentStore> attachments = m_attachments;
    std::shared_ptr<platform::Clock> clock = m_clock;
    ImportBatch batch;
    for (const QUrl& url : urls) {
        try {
            QCoro::Task<NoteAttachment> importing = importAttachment(url.toLocalFile(), count, *attachments, clock->now());
            batch.accepted.append(co_await std::move(importing));
            batch.acceptedURLs.append(url);
            ++count;
        } catch (const AttachmentImportFailure& failure) {
            batch.rejected.append(failure.failure());
        }
    }
    co_return batch;
}

void WorkspaceViewModel::settle(const QList<NoteAttachment>& attachments)
{
    for (const QUuid& id : idsOf(attachments))
        m_attachments->release(id);
}

bool WorkspaceViewModel::addToNote(const QUuid& noteID, const QList<NoteAttachment>& attachments)
{
    NoteList updated;
    try {
        updated = NoteCommands::addingAttachments(m_store.notes(), attachments, noteID, now());
    } catch (const NoteCommandFailure&) {
        return false;
    }
    m_store.commitNotes(updated);
    // The commit point refuses while the document failed to load.
    return m_store.notes() == updated;
}

QCoro::Task<QList<QUrl>> WorkspaceViewModel::attachFiles(QList<QUrl> urls)
{
    if (m_isImporting)
        co_return QList<QUrl>();
    setImporting(true);
    if (eitherStoreFailedToLoad()) {
        setImporting(false);
        co_return QList<QUrl>();
    }
    const std::optional<QUuid> target = attachmentTarget();
    QPointer<WorkspaceViewModel> self(this);
    QCoro::Task<ImportBatch> importing = importBatch(urls, existingAttachmentCount());
    const ImportBatch batch = co_await std::move(importing);
    if (!self)
        co_return QList<QUrl>();
    const QList<QUrl> accepted = applyAttachments(target, batch);
    setImporting(false);
    co_return accepted;
}

QList<QUrl> WorkspaceViewModel::applyAttachments(const std::optional<QUuid>& target, const ImportBatch& batch)
{
    // Whatever happens below, the records are settled once this returns.
    struct Settle {
        WorkspaceViewModel* model;
        const QList<NoteAttachment>& attachments;
        ~Settle() { model->settle(attachments); }
    } settleOnReturn{this, batch.accepted};

    if (eitherStoreFailedToLoad())
        return {};  // the copies stay unreferenced until the next clean-up
    if (!target) {
        if (!batch.accepted.isEmpty())
            m_draft.setAttachments(m_draft.attachments() + batch.accepted);
    } else if (!hasNote(*target)) {
        showToast(QStringLiteral("The destination note was removed"));
        return {};
    } else if (!batch.accepted.isEmpty() && !addToNote(*target, batch.accepted)) {
        qCWarning(Log::workspace) << "attachments not added";
        return {};
    }
    const qsizetype count = batch.accepted.size();
    if (!batch.rejected.isEmpty())
        showToast(attachmentErrorText(batch.rejected.constFirst(), int(batch.rejected.size())));
    else if (count == 1)
        showToast(QStringLiteral("Attached"));
    else if (count > 1)
        showToast(QStringLiteral("Attached ") + QString::number(count) + QStringLiteral(" files"));
    return batch.acceptedURLs;
}

void WorkspaceViewModel::removeAttachment(const QUuid& id, const std::optional<QUuid>& noteID)
{
    if (!noteID) {
        QList<NoteAttachment> kept;
        for (const NoteAttachment& a : m_draft.attachments())
            if (a.id != id)
                kept.append(a);
        m_draft.setAttachments(kept);
        return;
    }
    m_store.removeAttachment(id, *noteID, now());
}

QCoro::Task<QList<QUrl>> WorkspaceViewModel::importDropped(DroppedPayload payload)
{
    if (m_store.loadError()) {
        showToast(QStringLiteral("Notes need recovery before adding anything"));
        co_return QList<QUrl>();
    }
    if (m_isImporting)
        co_return QList<QUrl>();

    if (payload.isText()) {
        // Blank text would make an empty-looking note: nothing is added.
        if (payload.text().trimmed().isEmpty())
            co_return QList<QUrl>();
        std::optional<CaptureMetadata> metadata;
        if (typedSource)
            metadata = CaptureMetadata{typedSource->sourceApp, typedSource->sourceBundleIdentifier,
                                       CaptureMetadata::Method::typed};
        const Note note = m_store.addNote(payload.text(), metadata, {}, m_store.activeScope(), now());
        if (!hasNote(note.id))
            co_return QList<QUrl>();
        setSelection({note.id});
        setAnchor(note.id);
        showToast(QStringLiteral("Added"));
        co_return QList<QUrl>();
    }

    QPointer<WorkspaceViewModel> self(this);
    QList<QUrl> result;
    if (attachmentTarget()) {
        QCoro::Task<QList<QUrl>> attaching = attachFiles(payload.urls());
        result = co_await std::move(attaching);
    } else {
        setImporting(true);
        const NoteScope scope = m_store.activeScope();
        QCoro::Task<ImportBatch> importing = importBatch(payload.urls(), 0);
        const ImportBatch batch = co_await std::move(importing);
        if (!self)
            co_return QList<QUrl>();
        result = applyDroppedFiles(scope, batch);
        setImporting(false);
    }
    // Only files that are now kept in a note leave the shelf.
    if (self && !result.isEmpty() && self->onDroppedFilesImported)
        self->onDroppedFilesImported(result);
    co_return result;
}

QList<QUrl> WorkspaceViewModel::applyDroppedFiles(const NoteScope& scope, const ImportBatch& batch)
{
    struct Settle {
        WorkspaceViewModel* model;
        const QList<NoteAttachment>& attachments;
        ~Settle() { model->settle(attachments); }
    } settleOnReturn{this, batch.accepted};

    if (!batch.accepted.isEmpty()) {
        const Note note = m_store.addNote(QString(), std::nullopt, batch.accepted, scope, now());
        if (!hasNote(note.id)) {
            qCWarning(Log::workspace) << "dropped files not added";
            return {};
        }
        setSelection({note.id});
        setAnchor(note.id);
    }
    const qsizetype count = batch.accepted.size();
    if (!batch.rejected.isEmpty())
        showToast(attachmentErrorText(batch.rejected.constFirst(), int(batch.rejected.size())));
    else if (count == 1)
        showToast(QStringLiteral("Added ") + batch.accepted.constFirst().filename);
    else if (count > 1)
        showToast(QStringLiteral("Added ") + QString::number(count) + QStringLiteral(" files"));
    return batch.acceptedURLs;
}

void WorkspaceViewModel::cleanUpAttachments()
{
    // An import or a drop in flight may hold copies no note names yet.
    if (m_isImporting || (isDropPending && isDropPending()))
        return;
    if (!m_draft.isSavedCleanly())
        return;
    std::optional<QSet<QUuid>> keep = m_store.referencedAttachmentIDs();
    if (!keep)
        return;
    for (const NoteAttachment& a : m_draft.attachments())
        keep->insert(a.id);
    m_attachments->removeUnreferenced(*keep);
}

QList<QUrl> WorkspaceViewModel::attachmentURLs(const NoteSelection& ids) const
{
    QList<QUrl> urls;
    for (const Note& note : m_store.notes()) {
        if (!ids.contains(note.id))
            continue;
        for (const NoteAttachment& a : note.attachments) {
            const QString path = m_attachments->filePath(a);
            if (QFileInfo::exists(path))
                urls.append(QUrl::fromLocalFile(path));
        }
    }
    return urls;
}
