#pragma once

// Filing a drop as a note: the note made from a dropped payload in a scope, and the
// import of one file as an attachment off the GUI thread (shared with the workspace panel).

#include "shelfstore/DroppedPayload.h"
#include "notes/AttachmentStore.h"
#include "notes/NoteRecords.h"
#include "catalog/NoteScope.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class WorkspaceStore;

namespace platform {
class Clock;
}

// Copies one file into the attachment folder on a worker thread. The record's id stays
// reserved in attachments until the caller calls AttachmentStore::release for it.
// Throws AttachmentImportFailure (and nothing else).
QCoro::Task<NoteAttachment> importAttachment(QString path, int existingCount, AttachmentStore& attachments,
                                             QDateTime createdAt);

// Files a drop as one new note in scope and writes the notes document at once. Text is
// trimmed, and blank text files nothing; files are imported one after another (at most
// ten attach, the others are skipped) and make a note with no text. The result is the new
// note, or none when nothing was filed: the store failed to load, nothing usable came,
// the store refused the note, or the document could not be written (the note is then
// taken back out). onImported gets the source URLs that became attachments, only when the
// note was written. GUI thread; suspends while files are copied.
using ImportedHandler = std::function<void(const QList<QUrl>&)>;
QCoro::Task<std::optional<Note>> fileDrop(DroppedPayload payload, NoteScope scope, WorkspaceStore& store,
                                          AttachmentStore& attachments, const platform::Clock& clock,
                                          ImportedHandler onImported = {});
