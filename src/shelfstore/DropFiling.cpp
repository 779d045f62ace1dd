#include "shelfstore/DropFiling.h"

#include "core/Log.h"
#include "platform/Clock.h"
#include "notes/WorkspaceStore.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <variant>

namespace {

bool containsNote(const WorkspaceStore& store, const QUuid& id)
{
    for (const Note& note : store.notes())
        if (note.id == id)
            return true;
    return false;
}

// Writes a note just added; takes it back out when it was refused or could not be written.
bool keepAddedNote(WorkspaceStore& store, const Note& note)
{
    if (!containsNote(store, note.id))
        return false;  // the commit point refused it: nothing to take back
    if (store.flushNow())
        return true;
    store.undo();
    return false;
}

} // namespace

QCoro::Task<NoteAttachment> importAttachment(QString path, int existingCount, AttachmentStore& attachments,
                                             QDateTime createdAt)
{
    using Outcome = std::variant<NoteAttachment, AttachmentImportError>;
    AttachmentStore* store = &attachments;
    QFuture<Outcome> importing = QtConcurrent::run([store, path, existingCount, createdAt]() -> Outcome {
        try {
            return store->importFile(path, existingCount, createdAt);
        } catch (const AttachmentImportFailure& failure) {
            return failure.failure();
        } catch (const std::exception&) {
            return AttachmentImportError::unreadable;
        }
    });
    const Outcome outcome = co_await importing;
    if (const auto* reason = std::get_if<AttachmentImportError>(&outcome))
        throw AttachmentImportFailure(*reason);
    co_return std::get<NoteAttachment>(outcome);
}

QCoro::Task<std::optional<Note>> fileDrop(DroppedPayload payload, NoteScope scope, WorkspaceStore& store,
                                          AttachmentStore& attachments, const platform::Clock& clock,
                                          ImportedHandler onImported)
{
    if (store.loadError())
        co_return std::nullopt;

    if (payload.isText()) {
        const QString text = payload.text().trimmed();
        if (text.isEmpty())
            co_return std::nullopt;
        const Note note = store.addNote(text, CaptureMetadata{std::nullopt, std::nullopt, CaptureMetadata::Method::typed},
                                        {}, scope, clock.now());
        if (!keepAddedNote(store, note)) {
            qCWarning(Log::workspace) << "dropped text not filed";
            co_return std::nullopt;
        }
        co_return note;
    }

    QPointer<WorkspaceStore> guard(&store);
    QList<NoteAttachment> imported;
    QList<QUrl> importedURLs;
    for (const QUrl& url : payload.urls()) {
        try {
            QCoro::Task<NoteAttachment> importing =
                importAttachment(url.toLocalFile(), int(imported.size()), attachments, clock.now());
            imported.append(co_await std::move(importing));
            importedURLs.append(url);
        } catch (const AttachmentImportFailure&) {
            // skipped; the others still go in
        }
    }
    std::optional<Note> result;
    if (!imported.isEmpty() && guard && !guard->loadError()) {
        const Note note = guard->addNote(QString(), std::nullopt, imported, scope, clock.now());
        if (keepAddedNote(*guard, note))
            result = note;
        else
            qCWarning(Log::workspace) << "dropped files not filed";
    }
    // Kept or not, the records are settled: a clean-up may now remove what no note names.
    for (const NoteAttachment& attachment : imported)
        attachments.release(attachment.id);
    if (result && onImported)
        onImported(importedURLs);
    co_return result;
}
