// Notes out of the panel: copying their text and files to the clipboard, and sending the
// selected notes' text to an agent.

#include "workspace/WorkspaceSendModel.h"

#include "workspace/WorkspaceAttachmentList.h"
#include "notes/WorkspaceStore.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

QString plural(qsizetype count, const char* one, const char* many)
{
    return count == 1 ? QString::fromLatin1(one) : QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(many);
}

// The PNG of the image in a file, when it reads as one.
std::optional<QByteArray> imageOf(const QUrl& url)
{
    QImageReader reader(url.toLocalFile());
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

} // namespace

WorkspaceSendModel::WorkspaceSendModel(WorkspaceStore& store, std::shared_ptr<platform::Pasteboard> pasteboard,
                                       const WorkspaceAttachmentList& attachments, WorkspacePanelHost& panel)
    : m_store(store), m_pasteboard(std::move(pasteboard)), m_attachments(attachments), m_panel(panel)
{
}

QList<platform::Pasteboard::Representation> WorkspaceSendModel::pasteboardObjects(const QString& text,
                                                                                   const QList<QUrl>& urls)
{
    QList<platform::Pasteboard::Representation> objects;
    if (!text.isEmpty())
        objects.append({QStringLiteral("text/plain"), text.toUtf8()});
    if (!urls.isEmpty()) {
        QByteArray uriList;
        QByteArray copied("copy");
        for (const QUrl& url : urls) {
            const QByteArray encoded = url.toEncoded();
            uriList += encoded + "\r\n";
            copied += '\n' + encoded;
        }
        objects.append({QStringLiteral("text/uri-list"), uriList});
        // File managers of GNOME's family paste files from this type only.
        objects.append({QStringLiteral("x-special/gnome-copied-files"), copied});
    }
    // A single image pastes as an image in apps that do not take files.
    if (text.isEmpty() && urls.size() == 1)
        if (const std::optional<QByteArray> png = imageOf(urls.constFirst()))
            objects.append({QStringLiteral("image/png"), *png});
    return objects;
}

void WorkspaceSendModel::copyNotes(const NoteSelection& ids, bool asList, bool markDone)
{
    if (ids.isEmpty())
        return;
    const QString text = NoteCommands::copyText(m_store.notes(), ids, asList);
    const QList<QUrl> files = m_attachments.attachmentURLs(ids);
    if (m_pasteboard)
        m_pasteboard->write(pasteboardObjects(text, files));

    if (markDone) {
        NoteSelection notDone;
        for (const Note& note : m_store.notes())
            if (ids.contains(note.id) && !note.isDone())
                notDone.insert(note.id);
        if (!notDone.isEmpty()) {
            try {
                m_store.commitNotes(NoteCommands::togglingDone(m_store.notes(), notDone, m_panel.now()));
            } catch (const NoteCommandFailure&) {
                // nothing is marked
            }
        }
    }

    const qsizetype count = files.size();
    if (count > 0 && !text.isEmpty())
        m_panel.showToast(QStringLiteral("Copied with ") + plural(count, "1 file", "files"));
    else if (count == 1)
        m_panel.showToast(QStringLiteral("Copied the image"));
    else if (count > 1)
        m_panel.showToast(QStringLiteral("Copied ") + QString::number(count) + QStringLiteral(" files"));
    else if (ids.size() == 1)
        m_panel.showToast(QStringLiteral("Copied"));
    else
        m_panel.showToast(QStringLiteral("Copied ") + QString::number(ids.size()) + QStringLiteral(" notes"));
}

void WorkspaceSendModel::copyFiles(const NoteSelection& ids)
{
    const QList<QUrl> files = m_attachments.attachmentURLs(ids);
    if (files.isEmpty()) {
        m_panel.showToast(QStringLiteral("No files in the selection"));
        return;
    }
    QList<platform::Pasteboard::Representation> objects = pasteboardObjects(QString(), files);
    objects.removeIf([](const auto& object) { return object.first == QLatin1String("image/png"); });
    if (m_pasteboard)
        m_pasteboard->write(objects);
    m_panel.showToast(QStringLiteral("Copied ") + plural(files.size(), "1 file", "files"));
}

void WorkspaceSendModel::setDestinations(const QList<capture::SendDestination>& destinations)
{
    if (m_destinations == destinations)
        return;
    m_destinations = destinations;
    Q_EMIT destinationsChanged();
}

std::optional<QString> WorkspaceSendModel::sendText(const NoteSelection& ids) const
{
    if (ids.isEmpty())
        return std::nullopt;
    return NoteCommands::copyText(m_store.notes(), ids, false);
}

std::optional<QString> WorkspaceSendModel::prepareSend(const capture::SendDestination& destination,
                                                       const NoteSelection& ids, bool markDone)
{
    const std::optional<QString> text = sendText(ids);
    if (!text)
        return std::nullopt;
    copyNotes(ids, false, markDone);
    if (m_lastDestinationID != destination.id) {
        m_lastDestinationID = destination.id;
        Q_EMIT lastDestinationIDChanged();
    }
    return text;
}

std::optional<capture::SendDestination> WorkspaceSendModel::nextDestination() const
{
    if (m_destinations.isEmpty())
        return std::nullopt;
    for (const capture::SendDestination& candidate : m_destinations)
        if (m_lastDestinationID && candidate.id == *m_lastDestinationID)
            return candidate;
    return m_destinations.constFirst();
}

#include "moc_WorkspaceSendModel.cpp"
