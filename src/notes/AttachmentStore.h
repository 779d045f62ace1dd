#pragma once

// The files attached to notes and to the composer draft: one private folder per
// attachment, named by its id, holding one copy of the imported file. The store does
// not know notes: callers put the returned record where it belongs and say which ids
// are still in use when they clean up.
//
// Imports run on background threads; clean-up runs on the GUI thread. An import's id is
// reserved before its folder exists and stays reserved until the caller has stored the
// record (or dropped it) and calls release(), so a clean-up in between never deletes it.

#include "core/ErrorCode.h"
#include "notes/NoteRecords.h"

#include <QMutex>
#include <QSet>

enum class AttachmentImportError { notAFile, unreadable, tooLarge, tooMany };
using AttachmentImportFailure = FailureError<AttachmentImportError>;

// A name safe to show and store: "/", ":" and NUL become "-", leading dots go, white
// space is trimmed from both ends, and an empty result is "Attachment".
QString sanitizedFilename(const QString& name);

class AttachmentStore {
public:
    static constexpr qint64 byteLimit = 104'857'600;  // 100 MiB
    static constexpr int countLimit = 10;

    // root: the "Attachments" folder inside the workspace folder (created on first import).
    explicit AttachmentStore(QString root);

    const QString& root() const { return m_root; }
    // Where an attachment's file lives; an unsafe file name is read as "Attachment".
    QString filePath(const NoteAttachment& attachment) const;

    // Copies source into a new folder and describes the copy; any thread. The record's id
    // stays reserved until release(id). Throws AttachmentImportFailure.
    NoteAttachment importFile(const QString& source, int existingCount, const QDateTime& createdAt);
    // The import's record was stored in a note or draft, or given up.
    void release(const QUuid& id);

    // Deletes every attachment folder whose id is neither in keep nor reserved by an
    // import in flight. Never follows a symbolic link; never fails.
    void removeUnreferenced(const QSet<QUuid>& keep);

private:
    QString m_root;
    QMutex m_mutex;
    QSet<QUuid> m_reserved;
};
