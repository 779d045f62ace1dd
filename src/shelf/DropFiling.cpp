#include "shelf/DropFiling.h"

#include "core/Log.h"
#include "catalog/ProjectCatalog.h"
#include "platform/Clock.h"
#include "usage/AgentSession.h"
#include "workspace/store/WorkspaceStore.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <variant>

namespace {

// Focus times of catalog threads; none counts as the distant past.
bool isLater(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    if (!a)
        return false;
    if (!b)
        return true;
    return *a > *b;
}

// Whether thread a ranks strictly above thread b when no session is live.
bool ranksAbove(const ThreadEntry& a, const ThreadEntry& b)
{
    if (a.focusedAt.has_value() != b.focusedAt.has_value())
        return a.focusedAt.has_value();
    if (a.focusedAt)
        return *a.focusedAt > *b.focusedAt;
    return a.lastActive > b.lastActive;
}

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

NoteScope latestSessionScope(const QString& providerID, const QString& providerName,
                             const QList<AgentSession>& sessions, const ProjectCatalog& catalog)
{
    NoteScope scope;
    scope.providerID = providerID;
    scope.providerName = providerName;

    QList<AgentSession> ordered = sessions;
    sortSessions(ordered);
    if (!ordered.isEmpty()) {
        const AgentSession* best = nullptr;
        std::optional<ProjectCatalog::Match> bestMatch;
        std::optional<QDateTime> bestFocus;
        for (const AgentSession& session : ordered) {
            std::optional<ProjectCatalog::Match> match = catalog.lookup(providerID, session.threadID);
            const std::optional<QDateTime> focus = match ? match->thread.focusedAt : std::nullopt;
            if (!best || isLater(focus, bestFocus)) {
                best = &session;
                bestMatch = std::move(match);
                bestFocus = focus;
            }
        }
        if (best->projectPath)
            scope.projectPath = ProjectCatalog::normalizedPath(*best->projectPath);
        scope.threadID = best->threadID;
        if (bestMatch) {
            scope.projectName = bestMatch->project.title;
            scope.threadName = bestMatch->thread.name;
        }
        return scope;
    }

    const QList<ProjectEntry> projects = catalog.tree().value(providerID);
    const ProjectEntry* bestProject = nullptr;
    const ThreadEntry* bestThread = nullptr;
    for (const ProjectEntry& project : projects) {
        for (const ThreadEntry& thread : project.threads) {
            if (!bestThread || ranksAbove(thread, *bestThread)) {
                bestProject = &project;
                bestThread = &thread;
            }
        }
    }
    if (bestThread) {
        scope.projectPath = bestProject->path;
        scope.projectName = bestProject->title;
        scope.threadID = bestThread->threadID;
        scope.threadName = bestThread->name;
    }
    return scope;
}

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
