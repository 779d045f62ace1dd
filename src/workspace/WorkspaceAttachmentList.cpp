// Files into and out of the notes: attaching to a note or the draft, filing a drop on
// the panel, removing an attachment and cleaning the attachment folder.

#include "workspace/WorkspaceAttachmentList.h"

#include "core/Log.h"
#include "platform/Clock.h"
#include "shelfstore/DropFiling.h"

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

WorkspaceAttachmentList::WorkspaceAttachmentList(WorkspaceStore& store, DraftStore& draft,
                                                 std::shared_ptr<AttachmentStore> attachments,
                                                 std::shared_ptr<platform::Clock> clock, WorkspacePanelHost& panel)
    : m_store(store), m_draft(draft), m_attachments(std::move(attachments)), m_clock(std::move(clock)), m_panel(panel)
{
}

std::optional<QUuid> WorkspaceAttachmentList::attachmentTarget() const
{
    const NoteSelection& selection = m_panel.selection();
    if (selection.size() != 1)
        return std::nullopt;
    const QUuid id = *selection.constBegin();
    for (const Note& note : m_store.notes())
        if (note.id == id && !note.isMarker())
            return id;
    return std::nullopt;
}

int WorkspaceAttachmentList::existingAttachmentCount() const
{
    const std::optional<QUuid> target = attachmentTarget();
    if (!target)
        return int(m_draft.attachments().size());
    for (const Note& note : m_store.notes())
        if (note.id == *target)
            return int(note.attachments.size());
    return 0;
}

QString WorkspaceAttachmentList::attachmentErrorText(AttachmentImportError reason, int count)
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

QCoro::Task<WorkspaceAttachmentList::ImportBatch> WorkspaceAttachmentList::importBatch(QList<QUrl> urls, int count)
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

void WorkspaceAttachmentList::settle(const QList<NoteAttachment>& attachments)
{
    for (const QUuid& id : idsOf(attachments))
        m_attachments->release(id);
}

bool WorkspaceAttachmentList::addToNote(const QUuid& noteID, const QList<NoteAttachment>& attachments)
{
    NoteList updated;
    try {
        updated = NoteCommands::addingAttachments(m_store.notes(), attachments, noteID, m_panel.now());
    } catch (const NoteCommandFailure&) {
        return false;
    }
    m_store.commitNotes(updated);
    // The commit point refuses while the document failed to load.
    return m_store.notes() == updated;
}

QCoro::Task<QList<QUrl>> WorkspaceAttachmentList::attachFiles(QList<QUrl> urls)
{
    if (m_panel.isImporting())
        co_return QList<QUrl>();
    m_panel.setImporting(true);
    if (m_panel.eitherStoreFailedToLoad()) {
        m_panel.setImporting(false);
        co_return QList<QUrl>();
    }
    const std::optional<QUuid> target = attachmentTarget();
    QPointer<WorkspaceAttachmentList> self(this);
    QCoro::Task<ImportBatch> importing = importBatch(urls, existingAttachmentCount());
    const ImportBatch batch = co_await std::move(importing);
    if (!self)
        co_return QList<QUrl>();
    const QList<QUrl> accepted = applyAttachments(target, batch);
    m_panel.setImporting(false);
    co_return accepted;
}

QList<QUrl> WorkspaceAttachmentList::applyAttachments(const std::optional<QUuid>& target, const ImportBatch& batch)
{
    // Whatever happens below, the records are settled once this returns.
    struct Settle {
        WorkspaceAttachmentList* model;
        const QList<NoteAttachment>& attachments;
        ~Settle() { model->settle(attachments); }
    } settleOnReturn{this, batch.accepted};

    if (m_panel.eitherStoreFailedToLoad())
        return {};  // the copies stay unreferenced until the next clean-up
    if (!target) {
        if (!batch.accepted.isEmpty())
            m_draft.setAttachments(m_draft.attachments() + batch.accepted);
    } else if (!m_panel.hasNote(*target)) {
        m_panel.showToast(QStringLiteral("The destination note was removed"));
        return {};
    } else if (!batch.accepted.isEmpty() && !addToNote(*target, batch.accepted)) {
        qCWarning(Log::workspace) << "attachments not added";
        return {};
    }
    const qsizetype count = batch.accepted.size();
    if (!batch.rejected.isEmpty())
        m_panel.showToast(attachmentErrorText(batch.rejected.constFirst(), int(batch.rejected.size())));
    else if (count == 1)
        m_panel.showToast(QStringLiteral("Attached"));
    else if (count > 1)
        m_panel.showToast(QStringLiteral("Attached ") + QString::number(count) + QStringLiteral(" files"));
    return batch.acceptedURLs;
}

void WorkspaceAttachmentList::removeAttachment(const QUuid& id, const std::optional<QUuid>& noteID)
{
    if (!noteID) {
        QList<NoteAttachment> kept;
        for (const NoteAttachment& a : m_draft.attachments())
            if (a.id != id)
                kept.append(a);
        m_draft.setAttachments(kept);
        return;
    }
    m_store.removeAttachment(id, *noteID, m_panel.now());
}

QCoro::Task<QList<QUrl>> WorkspaceAttachmentList::importDropped(DroppedPayload payload,
                                                                 std::optional<CaptureMetadata> typedSource)
{
    if (m_store.loadError()) {
        m_panel.showToast(QStringLiteral("Notes need recovery before adding anything"));
        co_return QList<QUrl>();
    }
    if (m_panel.isImporting())
        co_return QList<QUrl>();

    if (payload.isText()) {
        // Blank text would make an empty-looking note: nothing is added.
        if (payload.text().trimmed().isEmpty())
            co_return QList<QUrl>();
        std::optional<CaptureMetadata> metadata;
        if (typedSource)
            metadata = CaptureMetadata{typedSource->sourceApp, typedSource->sourceBundleIdentifier,
                                       CaptureMetadata::Method::typed};
        const Note note = m_store.addNote(payload.text(), metadata, {}, m_store.activeScope(), m_panel.now());
        if (!m_panel.hasNote(note.id))
            co_return QList<QUrl>();
        m_panel.selectOnly(note.id);
        m_panel.showToast(QStringLiteral("Added"));
        co_return QList<QUrl>();
    }

    QPointer<WorkspaceAttachmentList> self(this);
    QList<QUrl> result;
    if (attachmentTarget()) {
        QCoro::Task<QList<QUrl>> attaching = attachFiles(payload.urls());
        result = co_await std::move(attaching);
    } else {
        m_panel.setImporting(true);
        const NoteScope scope = m_store.activeScope();
        QCoro::Task<ImportBatch> importing = importBatch(payload.urls(), 0);
        const ImportBatch batch = co_await std::move(importing);
        if (!self)
            co_return QList<QUrl>();
        result = applyDroppedFiles(scope, batch);
        m_panel.setImporting(false);
    }
    co_return result;
}

QList<QUrl> WorkspaceAttachmentList::applyDroppedFiles(const NoteScope& scope, const ImportBatch& batch)
{
    struct Settle {
        WorkspaceAttachmentList* model;
        const QList<NoteAttachment>& attachments;
        ~Settle() { model->settle(attachments); }
    } settleOnReturn{this, batch.accepted};

    if (!batch.accepted.isEmpty()) {
        const Note note = m_store.addNote(QString(), std::nullopt, batch.accepted, scope, m_panel.now());
        if (!m_panel.hasNote(note.id)) {
            qCWarning(Log::workspace) << "dropped files not added";
            return {};
        }
        m_panel.selectOnly(note.id);
    }
    const qsizetype count = batch.accepted.size();
    if (!batch.rejected.isEmpty())
        m_panel.showToast(attachmentErrorText(batch.rejected.constFirst(), int(batch.rejected.size())));
    else if (count == 1)
        m_panel.showToast(QStringLiteral("Added ") + batch.accepted.constFirst().filename);
    else if (count > 1)
        m_panel.showToast(QStringLiteral("Added ") + QString::number(count) + QStringLiteral(" files"));
    return batch.acceptedURLs;
}

void WorkspaceAttachmentList::cleanUpAttachments(bool dropPending)
{
    // An import or a drop in flight may hold copies no note names yet.
    if (m_panel.isImporting() || dropPending)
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

QList<QUrl> WorkspaceAttachmentList::attachmentURLs(const NoteSelection& ids) const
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

#include "moc_WorkspaceAttachmentList.cpp"
