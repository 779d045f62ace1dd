// Notes out of the panel: copying their text and files to the clipboard, and sending the
// selected notes' text to an agent.

#include "workspace/panel/WorkspaceViewModel.h"

#include "platform/Pasteboard.h"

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

QList<platform::Pasteboard::Representation> WorkspaceViewModel::pasteboardObjects(const QString& text,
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

void WorkspaceViewModel::copySelection(bool asList)
{
    const NoteSelection ids = resolvedSelection();
    if (ids.isEmpty())
        return;
    const QString text = NoteCommands::copyText(m_store.notes(), ids, asList);
    const QList<QUrl> files = attachmentURLs(ids);
    if (m_pasteboard)
        m_pasteboard->write(pasteboardObjects(text, files));

    if (marksDoneOnCopy) {
        NoteSelection notDone;
        for (const Note& note : m_store.notes())
            if (ids.contains(note.id) && !note.isDone())
                notDone.insert(note.id);
        if (!notDone.isEmpty()) {
            try {
                m_store.commitNotes(NoteCommands::togglingDone(m_store.notes(), notDone, now()));
            } catch (const NoteCommandFailure&) {
                // nothing is marked
            }
        }
    }

    const qsizetype count = files.size();
    if (count > 0 && !text.isEmpty())
        showToast(QStringLiteral("Copied with ") + plural(count, "1 file", "files"));
    else if (count == 1)
        showToast(QStringLiteral("Copied the image"));
    else if (count > 1)
        showToast(QStringLiteral("Copied ") + QString::number(count) + QStringLiteral(" files"));
    else if (ids.size() == 1)
        showToast(QStringLiteral("Copied"));
    else
        showToast(QStringLiteral("Copied ") + QString::number(ids.size()) + QStringLiteral(" notes"));
}

void WorkspaceViewModel::copyFiles()
{
    // Markers are walked too; they carry no attachments.
    const QList<QUrl> files = attachmentURLs(m_selection);
    if (files.isEmpty()) {
        showToast(QStringLiteral("No files in the selection"));
        return;
    }
    QList<platform::Pasteboard::Representation> objects = pasteboardObjects(QString(), files);
    objects.removeIf([](const auto& object) { return object.first == QLatin1String("image/png"); });
    if (m_pasteboard)
        m_pasteboard->write(objects);
    showToast(QStringLiteral("Copied ") + plural(files.size(), "1 file", "files"));
}

void WorkspaceViewModel::setDestinations(const QList<input::SendDestination>& destinations)
{
    if (m_destinations == destinations)
        return;
    m_destinations = destinations;
    Q_EMIT destinationsChanged();
    Q_EMIT changed();
}

std::optional<QString> WorkspaceViewModel::sendText() const
{
    const NoteSelection ids = resolvedSelection();
    if (ids.isEmpty())
        return std::nullopt;
    return NoteCommands::copyText(m_store.notes(), ids, false);
}

void WorkspaceViewModel::sendTo(const input::SendDestination& destination)
{
    const std::optional<QString> text = sendText();
    if (!text)
        return;
    copySelection(false);
    if (m_lastDestinationID != destination.id) {
        m_lastDestinationID = destination.id;
        Q_EMIT lastDestinationIDChanged();
        Q_EMIT changed();
    }
    if (onSend)
        onSend(destination, *text);
}

void WorkspaceViewModel::send()
{
    if (m_destinations.isEmpty())
        return;
    input::SendDestination destination = m_destinations.constFirst();
    for (const input::SendDestination& candidate : std::as_const(m_destinations)) {
        if (m_lastDestinationID && candidate.id == *m_lastDestinationID) {
            destination = candidate;
            break;
        }
    }
    sendTo(destination);
}
