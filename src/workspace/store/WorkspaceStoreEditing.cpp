// The workspace store's editing operations and the attachment reference sets.

#include "workspace/store/WorkspaceStore.h"

#include "core/StoredFile.h"
#include "workspace/store/NoteJson.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Ordinary string equality that treats canonically equivalent texts as equal.
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return *a == *b || a->normalized(QString::NormalizationForm_C) == b->normalized(QString::NormalizationForm_C);
}

NoteScope scopeOfNote(const Note& note)
{
    NoteScope scope;
    scope.providerID = note.providerID;
    scope.providerName = note.providerName;
    scope.projectPath = note.projectPath;
    scope.threadID = note.threadID;
    scope.threadName = note.threadName;
    return scope;
}

void addAttachmentIDs(QSet<QUuid>& ids, const NoteList& notes)
{
    for (const Note& note : notes) {
        for (const NoteAttachment& attachment : note.attachments)
            ids.insert(attachment.id);
    }
}

} // namespace

Note WorkspaceStore::addNote(const QString& text, const std::optional<CaptureMetadata>& metadata,
                             const QList<NoteAttachment>& attachments, const NoteScope& scope,
                             const QDateTime& createdAt)
{
    Note note;
    note.id = QUuid::createUuid();
    note.text = text;
    note.createdAt = createdAt;
    note.updatedAt = createdAt;
    note.captureMetadata = metadata;
    note.attachments = attachments;
    note.providerID = scope.providerID;
    note.providerName = scope.providerName;
    note.projectPath = scope.projectPath;
    note.threadID = scope.threadID;
    note.threadName = scope.threadName;

    std::optional<QUuid> target;
    if (m_activeSectionID) {
        for (const Note& existing : m_notes) {
            if (existing.id == *m_activeSectionID) {
                // The section's own scope has no project name, so a scope that names a
                // project never matches it (the two are compared in full).
                if (scopeOfNote(existing) == scope)
                    target = m_activeSectionID;
                break;
            }
        }
    }
    NoteList notes = m_notes;
    notes.insert(NoteCommands::sectionInsertionIndex(target, notes), note);
    commitNotes(notes);
    return note;
}

void WorkspaceStore::assignScope(const NoteSelection& ids, const NoteScope& scope)
{
    try {
        const NoteList result = NoteCommands::assigningScope(m_notes, ids, scope);
        if (result != m_notes)
            commitNotes(result);
    } catch (const NoteCommandFailure&) {
    }
}

NoteList WorkspaceStore::notesInScope(const NoteScope& scope) const
{
    return keptNotes(m_notes, [&scope](const Note& note) {
        if (scope.threadID)
            return sameText(note.providerID, scope.providerID) && sameText(note.threadID, scope.threadID);
        if (scope.projectPath)
            return sameText(note.providerID, scope.providerID) && sameText(note.projectPath, scope.projectPath);
        if (scope.providerID)
            return sameText(note.providerID, scope.providerID);
        return true;
    });
}

void WorkspaceStore::updateNoteText(const QUuid& id, const QString& text, const QDateTime& date)
{
    const auto first = std::find_if(m_notes.cbegin(), m_notes.cend(), [&](const Note& note) { return note.id == id; });
    if (first == m_notes.cend() || first->text == text)
        return;
    NoteList notes = m_notes;
    for (Note& note : notes) {
        if (note.id == id) {
            note.text = text;
            note.updatedAt = date;
        }
    }
    commitNotes(notes);
}

void WorkspaceStore::deleteNotes(const NoteSelection& ids)
{
    const NoteList notes = NoteCommands::removingNotes(m_notes, ids);
    if (notes.size() == m_notes.size())
        return;
    if (m_activeSectionID && ids.contains(*m_activeSectionID))
        setActiveSection(std::nullopt);
    commitNotes(notes);
}

void WorkspaceStore::moveNotesStep(const NoteSelection& ids, bool up)
{
    try {
        const NoteList notes = NoteCommands::movingNotesStep(m_notes, ids, up);
        if (notes != m_notes)
            commitNotes(notes);
    } catch (const NoteCommandFailure&) {
    }
}

void WorkspaceStore::moveNotesToSection(const NoteSelection& ids, const std::optional<QUuid>& sectionID)
{
    try {
        const NoteList notes = NoteCommands::movingNotesToSection(m_notes, ids, sectionID);
        if (notes != m_notes)
            commitNotes(notes);
    } catch (const NoteCommandFailure&) {
    }
}

void WorkspaceStore::removeAttachment(const QUuid& attachmentID, const QUuid& noteID, const QDateTime& date)
{
    NoteList notes = m_notes;
    for (Note& note : notes) {
        if (note.id != noteID)
            continue;
        note.attachments.removeIf([&](const NoteAttachment& attachment) { return attachment.id == attachmentID; });
        note.updatedAt = date;
        if (notes != m_notes)
            commitNotes(notes);
        return;
    }
}

QSet<QUuid> WorkspaceStore::attachmentIDs() const
{
    QSet<QUuid> ids;
    addAttachmentIDs(ids, m_notes);
    for (const WorkspaceDocument& snapshot : m_undoStack)
        addAttachmentIDs(ids, snapshot.notes);
    for (const WorkspaceDocument& snapshot : m_redoStack)
        addAttachmentIDs(ids, snapshot.notes);
    return ids;
}

std::optional<QSet<QUuid>> WorkspaceStore::referencedAttachmentIDs() const
{
    if (!m_loadedCleanly || m_loadError || m_saveError || m_dirty)
        return std::nullopt;
    try {
        StoredFile::verifyUnchanged(documentPath(), m_savedData);
    } catch (...) {
        return std::nullopt;
    }
    const QDir root(m_root);
    if (!root.exists())
        return std::nullopt;
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : root.entryList(all)) {
        if (name.startsWith(QLatin1String("document.unreadable-")))
            return std::nullopt;
    }
    QSet<QUuid> ids = attachmentIDs();
    const QFileInfo backups(backupsPath());
    if (!backups.exists() && !backups.isSymLink())
        return ids;
    const QDir folder(backupsPath());
    if (!backups.isDir() || backups.isSymLink())
        return std::nullopt;
    for (const QString& name : folder.entryList(all)) {
        if (QFileInfo(name).suffix() != QLatin1String("json"))
            continue;
        try {
            const std::optional<QByteArray> bytes = StoredFile::read(backupsPath() + QLatin1Char('/') + name);
            if (!bytes)
                return std::nullopt;
            if (NoteJson::decodeSchemaVersion(*bytes) > WorkspaceDocument::currentSchemaVersion)
                return std::nullopt;
            addAttachmentIDs(ids, NoteJson::decodeDocument(*bytes).notes);
        } catch (...) {
            return std::nullopt;
        }
    }
    return ids;
}
