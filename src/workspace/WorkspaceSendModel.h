#pragma once

// Notes out of the panel: their text and files onto the clipboard, and their text to an
// agent. Holds the agents the text can be sent to and the one used last.

#include "capture/SendCoordinator.h"
#include "platform/Pasteboard.h"
#include "workspace/WorkspacePanelHost.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class WorkspaceAttachmentList;
class WorkspaceStore;

class WorkspaceSendModel final : public QObject {
    Q_OBJECT

public:
    WorkspaceSendModel(WorkspaceStore& store, std::shared_ptr<platform::Pasteboard> pasteboard,
                       const WorkspaceAttachmentList& attachments, WorkspacePanelHost& panel);

    const QList<capture::SendDestination>& destinations() const { return m_destinations; }
    void setDestinations(const QList<capture::SendDestination>& destinations);
    const std::optional<QString>& lastDestinationID() const { return m_lastDestinationID; }
    // The destination used last, else the first; none without destinations.
    std::optional<capture::SendDestination> nextDestination() const;

    // These notes' text (plain, or as a list) and their files onto the clipboard; marks
    // them done when markDone. ids hold no markers.
    void copyNotes(const NoteSelection& ids, bool asList, bool markDone);
    // Only the files of these notes.
    void copyFiles(const NoteSelection& ids);
    // What copying writes: the text, the files as URLs, and a single image file's image.
    static QList<platform::Pasteboard::Representation> pasteboardObjects(const QString& text, const QList<QUrl>& urls);
    // The text a send of these notes delivers; none without notes.
    std::optional<QString> sendText(const NoteSelection& ids) const;
    // Copies the notes as a send does and remembers the destination; the text to hand
    // to the destination, none without notes.
    std::optional<QString> prepareSend(const capture::SendDestination& destination, const NoteSelection& ids,
                                       bool markDone);

Q_SIGNALS:
    void destinationsChanged();
    void lastDestinationIDChanged();

private:
    WorkspaceStore& m_store;
    std::shared_ptr<platform::Pasteboard> m_pasteboard;
    const WorkspaceAttachmentList& m_attachments;
    WorkspacePanelHost& m_panel;
    QList<capture::SendDestination> m_destinations;
    std::optional<QString> m_lastDestinationID;
};
