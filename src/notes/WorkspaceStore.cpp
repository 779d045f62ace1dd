#include "notes/WorkspaceStore.h"

#include "core/Assign.h"
#include "core/Log.h"
#include "core/StoredFile.h"
#include "platform/Paths.h"
#include "platform/Timers.h"
#include "notes/NoteJson.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString newerVersionMessage = QStringLiteral(
    "These notes were saved by a newer Tallyvane. Update the app to open them. The original file has been kept "
    "unchanged.");
const QString loadFailedMessage = QStringLiteral(
    "The notes could not be opened. The original file has been kept unchanged. Check access to the workspace "
    "folder, or restore a backup, then retry.");
const QString saveFailedMessage = QStringLiteral(
    "Changes are not saved. Check free space and access to the workspace and Backups folders, then retry. Keep "
    "Tallyvane open to preserve these changes.");

// Ordinary string equality that treats canonically equivalent texts as equal.
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return *a == *b || a->normalized(QString::NormalizationForm_C) == b->normalized(QString::NormalizationForm_C);
}

void addAttachmentIDs(QSet<QUuid>& ids, const NoteList& notes)
{
    for (const Note& note : notes) {
        for (const NoteAttachment& attachment : note.attachments)
            ids.insert(attachment.id);
    }
}

} // namespace

NoteScope WorkspaceStore::scopeOf(const Note& note)
{
    NoteScope scope;
    scope.providerID = note.providerID;
    scope.providerName = note.providerName;
    scope.projectPath = note.projectPath;
    scope.threadID = note.threadID;
    scope.threadName = note.threadName;
    return scope;
}

QString WorkspaceStore::defaultRoot()
{
    return platform::dataPath(QStringLiteral("Workspace"));
}

WorkspaceStore::WorkspaceStore(QString root, platform::TimerSource& timers,
                               std::shared_ptr<const platform::Clock> clock, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root))
    , m_timers(timers)
    , m_clock(std::move(clock))
{
    loadDocument();
}

WorkspaceStore::~WorkspaceStore() = default;

QString WorkspaceStore::documentPath() const
{
    return m_root + QStringLiteral("/document.json");
}

QString WorkspaceStore::stateFilePath() const
{
    return m_root + QStringLiteral("/state.json");
}

QString WorkspaceStore::backupsPath() const
{
    return m_root + QStringLiteral("/Backups");
}

// ---- Loading ---------------------------------------------------------------------------

void WorkspaceStore::loadDocument()
{
    m_isLoading = true;
    try {
        StoredFile::ensureFolder(m_root);
        const std::optional<QByteArray> bytes = StoredFile::read(documentPath());
        std::uint64_t revision = 0;
        if (bytes) {
            if (NoteJson::decodeSchemaVersion(*bytes) > WorkspaceDocument::currentSchemaVersion)
                throw StoredFile::Error(StoredFile::Failure::newerVersion);
            const WorkspaceDocument document = NoteJson::decodeDocument(*bytes);
            for (const Note& note : document.notes) {
                for (const NoteAttachment& attachment : note.attachments) {
                    if (!StoredFile::isSafeName(attachment.filename))
                        throw DecodingError(QStringLiteral("unsafe attachment file name"));
                }
            }
            revision = document.revision;
            const bool changed = m_notes != document.notes;
            const bool revisionChanged = m_revision != document.revision;
            m_notes = document.notes;
            m_revision = document.revision;
            m_saving.markLoaded(bytes, document.revision);
            if (changed)
                Q_EMIT notesChanged();
            if (revisionChanged)
                Q_EMIT this->revisionChanged();
        }
        m_saving.start(DocumentWriter::create({QStringLiteral("com.orvale.tallyvane.document-writer"),
                                               documentPath(), backupsPath(), bytes, revision, m_clock}));
        m_loadedCleanly = true;
        setLoadError(std::nullopt);
        loadState();
    } catch (const StoredFile::Error& error) {
        if (error.failure() == StoredFile::Failure::newerVersion) {
            setLoadError(newerVersionMessage);
        } else {
            setLoadError(loadFailedMessage);
            qCCritical(Log::workspace()) << "document could not be loaded; original preserved";
        }
    } catch (...) {
        setLoadError(loadFailedMessage);
        qCCritical(Log::workspace()) << "document could not be loaded; original preserved";
    }
    m_isLoading = false;
}

void WorkspaceStore::loadState()
{
    NoteJson::PanelState state;
    try {
        const std::optional<QByteArray> bytes = StoredFile::read(stateFilePath());
        if (!bytes)
            return;
        state = NoteJson::decodePanelState(*bytes);
    } catch (...) {
        m_stateReadable = false;  // a damaged state file is never overwritten in this run
        return;
    }
    if (state.activeSectionID) {
        for (const Note& note : m_notes) {
            if (note.id == *state.activeSectionID) {
                if (note.isMarker())
                    setActiveSection(state.activeSectionID);
                break;
            }
        }
    }
    setActiveScope(state.activeScope.value_or(NoteScope{}));
}

void WorkspaceStore::saveState()
{
    if (m_isLoading || m_loadError || !m_stateReadable)
        return;
    try {
        const QByteArray bytes = NoteJson::encodePanelState({m_activeSectionID, m_activeScope});
        StoredFile::write(stateFilePath(), bytes, 0600);
    } catch (...) {
        // The panel state is a convenience: a failed write is dropped.
    }
}

void WorkspaceStore::setActiveScope(const NoteScope& scope)
{
    if (!assignChanged(m_activeScope, scope))
        return;
    Q_EMIT activeScopeChanged();
    saveState();
}

void WorkspaceStore::setActiveSection(const std::optional<QUuid>& sectionID)
{
    if (!assignChanged(m_activeSectionID, sectionID))
        return;
    Q_EMIT activeSectionIDChanged();
    saveState();
}

void WorkspaceStore::setLoadError(const std::optional<QString>& message)
{
    if (!assignChanged(m_loadError, message))
        return;
    Q_EMIT loadErrorChanged();
}

void WorkspaceStore::setSaveError(const std::optional<QString>& message)
{
    if (!assignChanged(m_saveError, message))
        return;
    Q_EMIT saveErrorChanged();
}

// ---- History ---------------------------------------------------------------------------

WorkspaceDocument WorkspaceStore::currentDocument() const
{
    return WorkspaceDocument{WorkspaceDocument::currentSchemaVersion, m_revision, m_notes};
}

void WorkspaceStore::commitNotes(const NoteList& notes)
{
    if (m_loadError)
        return;
    const bool couldUndo = canUndo();
    const bool couldRedo = canRedo();
    if (m_undoStack.size() >= undoLimit)
        m_undoStack.removeFirst();
    m_undoStack.append(currentDocument());
    m_redoStack.clear();
    applyNotes(notes);
    publishHistory(couldUndo, couldRedo);
}

void WorkspaceStore::undo()
{
    stepHistory(m_undoStack, m_redoStack);
}

void WorkspaceStore::redo()
{
    stepHistory(m_redoStack, m_undoStack);
}

void WorkspaceStore::stepHistory(QList<WorkspaceDocument>& from, QList<WorkspaceDocument>& to)
{
    if (m_loadError || from.isEmpty())
        return;
    const bool couldUndo = canUndo();
    const bool couldRedo = canRedo();
    const WorkspaceDocument snapshot = from.takeLast();
    to.append(currentDocument());
    applyNotes(snapshot.notes);
    publishHistory(couldUndo, couldRedo);
}

void WorkspaceStore::publishHistory(bool couldUndo, bool couldRedo)
{
    if (couldUndo != canUndo())
        Q_EMIT canUndoChanged();
    if (couldRedo != canRedo())
        Q_EMIT canRedoChanged();
}

void WorkspaceStore::applyNotes(const NoteList& notes)
{
    m_notes = notes;
    ++m_revision;
    m_dirty = true;
    Q_EMIT notesChanged();
    Q_EMIT revisionChanged();
    scheduleSave();
}

// ---- Saving ----------------------------------------------------------------------------

void WorkspaceStore::scheduleSave()
{
    QPointer<WorkspaceStore> self(this);
    m_pendingSave = m_timers.singleShot(saveDelay, [self] {
        if (self)
            self->writeDocument();
    });
}

void WorkspaceStore::writeDocument()
{
    m_pendingSave.reset();
    if (!m_dirty || m_loadError || !m_saving.isStarted())
        return;
    const WorkspaceDocument document = currentDocument();
    m_saving.write([document] { return NoteJson::encodeDocument(document); }, document.revision, this,
                   [this](DocumentSaving::Outcome outcome) { applySave(outcome); });
}

bool WorkspaceStore::applySave(DocumentSaving::Outcome outcome)
{
    switch (outcome) {
    case DocumentSaving::Outcome::Superseded: return true;
    case DocumentSaving::Outcome::Failed:
        setSaveError(saveFailedMessage);
        qCCritical(Log::workspace()) << "notes save failed; changes remain in memory";
        return false;
    case DocumentSaving::Outcome::Saved: break;
    }
    m_loadedCleanly = true;
    m_dirty = m_revision != m_saving.savedVersion();
    setSaveError(std::nullopt);
    return true;
}

bool WorkspaceStore::flushNow()
{
    m_pendingSave.reset();
    if (m_loadError)
        return false;
    if (!m_dirty)
        return !m_saveError;
    if (!m_saving.isStarted())
        return false;
    const WorkspaceDocument document = currentDocument();
    return applySave(
        m_saving.writeAndWait([&document] { return NoteJson::encodeDocument(document); }, document.revision));
}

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
                if (scopeOf(existing) == scope)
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
        StoredFile::verifyUnchanged(documentPath(), m_saving.savedData());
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

void WorkspaceStore::linkCapturedNotes(const NoteLinkLookups& catalog, const QList<ProviderName>& providers)
{
    NoteLinkBackfill(*this, catalog, providers).run();
}

std::optional<QString> WorkspaceStore::providerKeyForBundleID(const QString& bundleID, const QStringList& providerIDs)
{
    return NoteLinkBackfill::providerKey(bundleID, providerIDs);
}

#include "moc_WorkspaceStore.cpp"
