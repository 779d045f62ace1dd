#include "notes/DraftStore.h"

#include "core/Assign.h"
#include "core/StoredFile.h"
#include "platform/Timers.h"
#include "notes/NoteJson.h"

#include <QPointer>

namespace {

// The draft keeps no backups, so its message sends the user to the folder only.
const QString draftLoadFailedMessage = QStringLiteral(
    "The unsent draft could not be opened. Its original file and attachments have been kept. Check the workspace "
    "folder, then retry.");
const QString draftSaveFailedMessage = QStringLiteral(
    "The unsent draft is not saved. Check free space and folder access, then retry. Keep Tallyvane open to "
    "preserve it.");

} // namespace

DraftStore::DraftStore(QString root, platform::TimerSource& timers, QObject* parent)
    : QObject(parent)
    , m_timers(timers)
    , m_path(root + QStringLiteral("/composer-draft.json"))
{
    load();
}

DraftStore::~DraftStore() = default;

void DraftStore::load()
{
    m_isLoading = true;
    bool fileMissing = false;
    try {
        const std::optional<QByteArray> bytes = StoredFile::read(m_path);
        if (bytes) {
            const ComposerDraft draft = NoteJson::decodeDraft(*bytes);
            for (const NoteAttachment& attachment : draft.attachments) {
                if (!StoredFile::isSafeName(attachment.filename))
                    throw DecodingError(QStringLiteral("unsafe attachment file name"));
            }
            setText(draft.text);
            setAttachments(draft.attachments);
            setEditing(draft.editing);
            m_saving.markLoaded(bytes, m_saving.savedVersion());
        } else {
            fileMissing = true;
        }
    } catch (...) {
        setLoadError(draftLoadFailedMessage);
        m_isLoading = false;
        return;
    }
    m_saving.start(DocumentWriter::create(
        {QStringLiteral("com.orvale.tallyvane.document-writer"), m_path, std::nullopt, m_saving.savedData(), 0}));
    setLoadError(std::nullopt);
    m_dirty = false;
    m_isLoading = false;
    // A draft typed while the file could not be read exists only in memory: with no
    // file to take its place, it is saved rather than reported as saved.
    if (fileMissing && (!m_text.isEmpty() || !m_attachments.isEmpty() || m_editing))
        scheduleSave();
}

void DraftStore::setText(const QString& text)
{
    if (!assignChanged(m_text, text))
        return;
    Q_EMIT textChanged();
    scheduleSave();
}

void DraftStore::setAttachments(const QList<NoteAttachment>& attachments)
{
    if (!assignChanged(m_attachments, attachments))
        return;
    Q_EMIT attachmentsChanged();
    scheduleSave();
}

void DraftStore::setEditing(const std::optional<NoteEditDraft>& editing)
{
    if (!assignChanged(m_editing, editing))
        return;
    Q_EMIT editingChanged();
    scheduleSave();
}

void DraftStore::setLoadError(const std::optional<QString>& message)
{
    if (!assignChanged(m_loadError, message))
        return;
    Q_EMIT loadErrorChanged();
}

void DraftStore::setSaveError(const std::optional<QString>& message)
{
    if (!assignChanged(m_saveError, message))
        return;
    Q_EMIT saveErrorChanged();
}

void DraftStore::scheduleSave()
{
    if (m_isLoading || m_loadError)
        return;
    m_dirty = true;
    ++m_generation;
    QPointer<DraftStore> self(this);
    const auto write = [self] {
        if (self)
            self->writeDraft();
    };
    m_pendingSave = m_timers.singleShot(saveDelay, write);
    // Typing faster than the quiet wait would put the write off for as long as it goes on: the
    // first change not yet written is written at most maxSaveDelay later, whatever follows it.
    if (!m_saveDeadline)
        m_saveDeadline = m_timers.singleShot(maxSaveDelay, write);
}

void DraftStore::cancelPendingSave()
{
    m_pendingSave.reset();
    m_saveDeadline.reset();
}

void DraftStore::writeDraft()
{
    cancelPendingSave();
    if (!m_dirty || m_loadError || !m_saving.isStarted())
        return;
    const ComposerDraft draft = current();
    m_saving.write([draft] { return NoteJson::encodeDraft(draft); }, m_generation, this,
                   [this](DocumentSaving::Outcome outcome) { applySave(outcome); });
}

bool DraftStore::applySave(DocumentSaving::Outcome outcome)
{
    switch (outcome) {
    case DocumentSaving::Outcome::Superseded: return true;
    case DocumentSaving::Outcome::Failed: setSaveError(draftSaveFailedMessage); return false;
    case DocumentSaving::Outcome::Saved: break;
    }
    m_dirty = m_generation != m_saving.savedVersion();
    setSaveError(std::nullopt);
    return true;
}

bool DraftStore::flushNow()
{
    cancelPendingSave();
    if (m_loadError)
        return false;
    if (!m_dirty)
        return !m_saveError;
    if (!m_saving.isStarted())
        return false;
    const ComposerDraft draft = current();
    return applySave(m_saving.writeAndWait([&draft] { return NoteJson::encodeDraft(draft); }, m_generation));
}

bool DraftStore::clearNow()
{
    setText(QString());
    setAttachments({});
    return flushNow();
}

bool DraftStore::isSavedCleanly() const
{
    if (m_loadError || m_saveError || m_dirty)
        return false;
    try {
        return StoredFile::read(m_path) == m_saving.savedData();
    } catch (...) {
        return false;
    }
}

#include "moc_DraftStore.cpp"
