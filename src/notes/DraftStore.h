#pragma once

// The owner of the composer's unsent draft: its text and attached files, and the text of a
// note being edited in place, kept in "composer-draft.json" beside the notes document. Loads
// once (and again on a retry), saves through its own DocumentWriter a quarter of a second after
// the last change, but never later than half a second after the first change not yet written
// (steady typing is saved as it goes), or at once on flushNow(). No backups, no undo, no log
// lines. GUI thread only; a failed load or save is a published message and the file on disk is
// left as it was.

#include "notes/DocumentSaving.h"
#include "notes/NoteRecords.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class TimerHandle;
class TimerSource;
} // namespace platform

class DraftStore final : public QObject {
    Q_OBJECT

public:
    // The quiet wait after a change before it is written, restarted by each change...
    static constexpr std::chrono::milliseconds saveDelay{250};
    // ...but never beyond this after the first change not yet written.
    static constexpr std::chrono::milliseconds maxSaveDelay{500};

    // root: the workspace folder. Loads at once; timers drives the delayed save.
    DraftStore(QString root, platform::TimerSource& timers, QObject* parent = nullptr);
    ~DraftStore() override;

    const QString& path() const { return m_path; }
    const QString& text() const { return m_text; }
    const QList<NoteAttachment>& attachments() const { return m_attachments; }
    // The note being edited in place and its text as typed so far; none when no edit runs.
    const std::optional<NoteEditDraft>& editing() const { return m_editing; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const std::optional<QString>& saveError() const { return m_saveError; }
    // True while the draft in memory may differ from the last confirmed write.
    bool dirty() const { return m_dirty; }

    void setText(const QString& text);
    void setAttachments(const QList<NoteAttachment>& attachments);
    void setEditing(const std::optional<NoteEditDraft>& editing);

    // (Re)reads the draft; the panel's retry while loadError() is set.
    void load();
    // Cancels the delayed save and writes now, waiting for the writer; true when saved.
    bool flushNow();
    // Empties the composer's draft (an edit in place stays) and writes that at once, waiting for the writer: a note just added from
    // the draft (and already saved) must not come back as a draft after a crash. True when saved.
    bool clearNow();
    // No errors, nothing unsaved, and the file still holds exactly what was last read or
    // written (a missing file matching nothing read).
    bool isSavedCleanly() const;

Q_SIGNALS:
    void textChanged();
    void attachmentsChanged();
    void editingChanged();
    void loadErrorChanged();
    void saveErrorChanged();

private:
    void scheduleSave();
    void writeDraft();
    void cancelPendingSave();
    ComposerDraft current() const { return {m_text, m_attachments, m_editing}; }
    // The store's side of a write's outcome: the error message, and whether changes remain.
    bool applySave(DocumentSaving::Outcome outcome);
    void setLoadError(const std::optional<QString>& message);
    void setSaveError(const std::optional<QString>& message);

    platform::TimerSource& m_timers;
    QString m_path;
    QString m_text;
    QList<NoteAttachment> m_attachments;
    std::optional<NoteEditDraft> m_editing;
    std::optional<QString> m_loadError;
    std::optional<QString> m_saveError;
    std::unique_ptr<platform::TimerHandle> m_pendingSave;
    std::unique_ptr<platform::TimerHandle> m_saveDeadline;
    bool m_dirty = false;
    bool m_isLoading = false;
    DocumentSaving m_saving;
    std::uint64_t m_generation = 0;
};
