#include "workspace/store/WorkspaceStore.h"

#include "core/Assign.h"
#include "core/Log.h"
#include "core/StoredFile.h"
#include "platform/Paths.h"
#include "platform/Timers.h"
#include "workspace/store/NoteJson.h"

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

} // namespace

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
            m_savedRevision = document.revision;
            m_savedData = bytes;
            if (changed)
                Q_EMIT notesChanged();
            if (revisionChanged)
                Q_EMIT this->revisionChanged();
        }
        m_writer = DocumentWriter::create({QStringLiteral("com.orvale.tallyvane.document-writer"), documentPath(),
                                           backupsPath(), bytes, revision, m_clock});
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
    if (!m_dirty || m_loadError || !m_writer)
        return;
    const std::uint64_t request = ++m_writeRequest;
    const WorkspaceDocument document = currentDocument();
    QPointer<WorkspaceStore> self(this);
    m_writer->write([document] { return NoteJson::encodeDocument(document); },
                    [self, revision = document.revision, request](const DocumentWriteResult& result) {
                        if (self)
                            self->applyWriteResult(result, revision, request);
                    });
}

bool WorkspaceStore::applyWriteResult(const DocumentWriteResult& result, std::uint64_t revisionWritten,
                                      std::uint64_t request)
{
    if (request < m_appliedRequest)
        return true;
    m_appliedRequest = request;
    if (revisionWritten < m_savedRevision)
        return true;
    if (!result.ok()) {
        setSaveError(saveFailedMessage);
        qCCritical(Log::workspace()) << "notes save failed; changes remain in memory";
        return false;
    }
    m_savedData = result.bytes;
    m_savedRevision = revisionWritten;
    m_loadedCleanly = true;
    m_dirty = m_revision != revisionWritten;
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
    if (!m_writer)
        return false;
    const std::uint64_t request = ++m_writeRequest;
    const WorkspaceDocument document = currentDocument();
    const DocumentWriteResult result = m_writer->writeAndWait([&document] { return NoteJson::encodeDocument(document); });
    return applyWriteResult(result, document.revision, request);
}

#include "moc_WorkspaceStore.cpp"
