// An image pasted into the composer or the list becomes an attachment of the one
// selected note, or of the draft.

#include "workspace/WorkspacePasteHandler.h"

#include "workspace/WorkspaceAttachmentList.h"

#include "capture/PasteboardImages.h"
#include "notes/ImageImport.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <variant>

namespace {

const QString refusedImage = QStringLiteral("Image could not be attached. Maximum 24 megapixels and 32 MB.");

using PasteOutcome = std::variant<NoteAttachment, AttachmentImportError>;

// Off the GUI thread: the image as PNG in a new attachment folder.
PasteOutcome pasteImage(const QByteArray& data, int count, const AttachmentStore& attachments, const QDateTime& now)
{
    QByteArray png;
    try {
        png = ImageImport::normalizedPNG(data);
    } catch (const AttachmentImportFailure& failure) {
        return failure.failure();
    } catch (const std::exception&) {
        return AttachmentImportError::unreadable;
    }
    const QString name = QStringLiteral("Pasted ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) +
                         QStringLiteral(".png");
    if (count > 9)
        return AttachmentImportError::tooMany;
    if (png.size() > AttachmentStore::byteLimit)
        return AttachmentImportError::tooLarge;
    NoteAttachment attachment{QUuid::createUuid(), sanitizedFilename(name), QStringLiteral("image/png"), png.size(), now};
    const QString path = attachments.filePath(attachment);
    const QString folder = QFileInfo(path).absolutePath();
    try {
        if (!platform::ensurePrivateFolder(attachments.root()) || !platform::ensurePrivateFolder(folder))
            throw std::runtime_error("folder");
        platform::writeFileAtomically(path, png);
    } catch (const std::exception&) {
        platform::removeTree(folder);
        return AttachmentImportError::unreadable;
    }
    return attachment;
}

} // namespace

WorkspacePasteHandler::WorkspacePasteHandler(DraftStore& draft, WorkspaceAttachmentList& attachments,
                                             WorkspacePanelHost& panel)
    : m_draft(draft), m_attachments(attachments), m_panel(panel)
{
}

bool WorkspacePasteHandler::pasteFromPasteboard(platform::Pasteboard& pasteboard)
{
    if (m_panel.isImporting())
        return true;  // swallowed while another import runs
    if (m_panel.eitherStoreFailedToLoad())
        return false;
    std::optional<QByteArray> data;
    try {
        data = capture::pasteboardImageData(pasteboard);
    } catch (const AttachmentImportFailure&) {
        m_panel.showToast(refusedImage);
        return true;
    }
    if (!data)
        return false;  // no image: the caller pastes normally
    const std::optional<QUuid> target = m_attachments.attachmentTarget();
    const int count = m_attachments.existingAttachmentCount();
    m_panel.setImporting(true);
    finishPaste(std::move(*data), target, count);
    return true;
}

QCoro::Task<> WorkspacePasteHandler::finishPaste(QByteArray data, std::optional<QUuid> target, int count)
{
    QPointer<WorkspacePasteHandler> self(this);
    std::shared_ptr<AttachmentStore> attachments = m_attachments.sharedStore();
    const QDateTime created = m_panel.now();
    QFuture<PasteOutcome> pasting = QtConcurrent::run(
        [data = std::move(data), count, attachments, created] { return pasteImage(data, count, *attachments, created); });
    const PasteOutcome outcome = co_await pasting;
    if (!self)
        co_return;
    if (const auto* attachment = std::get_if<NoteAttachment>(&outcome)) {
        if (m_panel.eitherStoreFailedToLoad()) {
            // dropped without a word; the file goes with the next clean-up
        } else if (!target) {
            m_draft.setAttachments(m_draft.attachments() + QList<NoteAttachment>{*attachment});
            m_panel.showToast(QStringLiteral("Attached image"));
        } else if (!m_panel.hasNote(*target)) {
            m_panel.showToast(QStringLiteral("The destination note was removed"));
        } else if (m_attachments.addToNote(*target, {*attachment})) {
            m_panel.showToast(QStringLiteral("Attached image"));
        }
    } else {
        m_panel.showToast(refusedImage);
    }
    m_panel.setImporting(false);
}

#include "moc_WorkspacePasteHandler.cpp"
