#pragma once

// The owner of the composer's unsent draft: its text and attached files, kept in
// "composer-draft.json" beside the notes document. Loads once (and again on a retry),
// saves through its own DocumentWriter a quarter of a second after the last change or at
// once on flushNow(). No backups, no undo, no log lines. GUI thread only; a failed load
// or save is a published message and the file on disk is left as it was.

#include "notes/DocumentWriter.h"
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
    static constexpr std::chrono::milliseconds saveDelay{250};

    // root: the workspace folder. Loads at once; timers drives the delayed save.
    DraftStore(QString root, platform::TimerSource& timers, QObject* parent = nullptr);
    ~DraftStore() override;

    const QString& path() const { return m_path; }
    const QString& text() const { return m_text; }
    const QList<NoteAttachment>& attachments() const { return m_attachments; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const std::optional<QString>& saveError() const { return m_saveError; }
    // True while the draft in memory may differ from the last confirmed write.
    bool dirty() const { return m_dirty; }

    void setText(const QString& text);
    void setAttachments(const QList<NoteAttachment>& attachments);

    // (Re)reads the draft; the panel's retry while loadError() is set.
    void load();
    // Cancels the delayed save and writes now, waiting for the writer; true when saved.
    bool flushNow();
    // Empties the draft and writes that at once, waiting for the writer: a note just added from
    // the draft (and already saved) must not come back as a draft after a crash. True when saved.
    bool clearNow();
    // No errors, nothing unsaved, and the file still holds exactly what was last read or
    // written (a missing file matching nothing read).
    bool isSavedCleanly() const;

Q_SIGNALS:
    void textChanged();
    void attachmentsChanged();
    void loadErrorChanged();
    void saveErrorChanged();

private:
    void scheduleSave();
    void writeDraft();
    bool applyWriteResult(const DocumentWriteResult& result, std::uint64_t generationWritten, std::uint64_t request);
    void setLoadError(const std::optional<QString>& message);
    void setSaveError(const std::optional<QString>& message);

    platform::TimerSource& m_timers;
    QString m_path;
    QString m_text;
    QList<NoteAttachment> m_attachments;
    std::optional<QString> m_loadError;
    std::optional<QString> m_saveError;
    std::unique_ptr<platform::TimerHandle> m_pendingSave;
    bool m_dirty = false;
    bool m_isLoading = false;
    std::optional<QByteArray> m_savedData;
    std::shared_ptr<DocumentWriter> m_writer;
    std::uint64_t m_writeRequest = 0;
    std::uint64_t m_appliedRequest = 0;
    std::uint64_t m_generation = 0;
    std::uint64_t m_savedGeneration = 0;
};
