#pragma once

// The owner of the notes workspace: the ordered notes and section markers, the panel's
// active section and scope, and the undo history. Reads "document.json" once (and again
// on a retry after a failed load), takes every change through one commit point, and
// saves through its DocumentWriter a quarter of a second after the last change, or at
// once on flushNow(). Keeps the panel's "state.json" and answers which attachment files
// are still referenced. GUI thread only; nothing here throws to its callers: a failed
// load or save is a published message, and the file on disk is left as it was.

#include "notes/DocumentSaving.h"
#include "notes/NoteCommands.h"
#include "notes/NoteLinkBackfill.h"
#include "notes/NoteLinks.h"
#include "notes/NoteRecords.h"
#include "catalog/NoteScope.h"

#include <QObject>
#include <QSet>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class TimerHandle;
class TimerSource;
} // namespace platform

class WorkspaceStore final : public QObject {
    Q_OBJECT

public:
    static constexpr int undoLimit = 100;
    static constexpr std::chrono::milliseconds saveDelay{250};

    // The "Workspace" folder in our data folder; its parent is the application's data
    // folder. Creates nothing.
    static QString defaultRoot();

    // Loads the document at once. timers drives the delayed save; clock dates the backups.
    WorkspaceStore(QString root, platform::TimerSource& timers, std::shared_ptr<const platform::Clock> clock,
                   QObject* parent = nullptr);
    ~WorkspaceStore() override;

    const QString& root() const { return m_root; }
    QString documentPath() const;
    QString stateFilePath() const;
    QString backupsPath() const;

    // Published state.
    const NoteList& notes() const { return m_notes; }
    std::uint64_t revision() const { return m_revision; }
    const std::optional<QUuid>& activeSectionID() const { return m_activeSectionID; }
    const NoteScope& activeScope() const { return m_activeScope; }
    // The scope a note was written in (its provider, project path and thread).
    static NoteScope scopeOf(const Note& note);
    const std::optional<QString>& loadError() const { return m_loadError; }
    const std::optional<QString>& saveError() const { return m_saveError; }
    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }
    // True while the notes in memory may differ from the last confirmed write.
    bool dirty() const { return m_dirty; }

    void setActiveScope(const NoteScope& scope);
    void setActiveSection(const std::optional<QUuid>& sectionID);

    // (Re)reads the document; the panel's retry while loadError() is set.
    void loadDocument();

    // The single commit point: an undo snapshot, then a save after the delay.
    void commitNotes(const NoteList& notes);
    void undo();
    void redo();
    // Cancels the delayed save and writes now, waiting for the writer; true when
    // everything is saved.
    bool flushNow();

    Note addNote(const QString& text, const std::optional<CaptureMetadata>& metadata,
                 const QList<NoteAttachment>& attachments, const NoteScope& scope, const QDateTime& createdAt);
    void assignScope(const NoteSelection& ids, const NoteScope& scope);
    NoteList notesInScope(const NoteScope& scope) const;
    void updateNoteText(const QUuid& id, const QString& text, const QDateTime& date);
    void deleteNotes(const NoteSelection& ids);
    void moveNotesStep(const NoteSelection& ids, bool up);
    void moveNotesToSection(const NoteSelection& ids, const std::optional<QUuid>& sectionID);
    void removeAttachment(const QUuid& attachmentID, const QUuid& noteID, const QDateTime& date);

    // Every attachment id of the notes and of the undo and redo snapshots.
    QSet<QUuid> attachmentIDs() const;
    // The ids that the document, its history and every backup still name; none when
    // anything is in doubt (then nothing may be cleaned up).
    std::optional<QSet<QUuid>> referencedAttachmentIDs() const;

    // The note-link backfill (see NoteLinkBackfill) over this store's notes.
    using ProviderName = NoteLinkBackfill::ProviderName;
    void linkCapturedNotes(const NoteLinkLookups& catalog, const QList<ProviderName>& providers);
    static std::optional<QString> providerKeyForBundleID(const QString& bundleID, const QStringList& providerIDs);

Q_SIGNALS:
    void notesChanged();
    void revisionChanged();
    void activeSectionIDChanged();
    void activeScopeChanged();
    void loadErrorChanged();
    void saveErrorChanged();
    void canUndoChanged();
    void canRedoChanged();

private:
    void loadState();
    void saveState();
    void applyNotes(const NoteList& notes);
    void stepHistory(QList<WorkspaceDocument>& from, QList<WorkspaceDocument>& to);
    void scheduleSave();
    void writeDocument();
    // The store's side of a write's outcome: the error message, and whether changes remain.
    bool applySave(DocumentSaving::Outcome outcome);
    WorkspaceDocument currentDocument() const;
    void setLoadError(const std::optional<QString>& message);
    void setSaveError(const std::optional<QString>& message);
    void publishHistory(bool couldUndo, bool couldRedo);

    QString m_root;
    platform::TimerSource& m_timers;
    std::shared_ptr<const platform::Clock> m_clock;

    NoteList m_notes;
    std::uint64_t m_revision = 0;
    std::optional<QUuid> m_activeSectionID;
    NoteScope m_activeScope;
    std::optional<QString> m_loadError;
    std::optional<QString> m_saveError;

    QList<WorkspaceDocument> m_undoStack;
    QList<WorkspaceDocument> m_redoStack;
    std::unique_ptr<platform::TimerHandle> m_pendingSave;
    bool m_dirty = false;
    bool m_loadedCleanly = false;
    DocumentSaving m_saving;
    bool m_isLoading = false;
    bool m_stateReadable = true;
};
