#pragma once

// Readable failure messages for notes: the text, where it came from and what it is linked to.

#include "notes/NoteRecords.h"

#include <ostream>

inline void PrintTo(const CaptureMetadata& metadata, std::ostream* out)
{
    *out << "{captured by " << int(metadata.method);
    if (metadata.sourceApp)
        *out << " from \"" << metadata.sourceApp->toStdString() << '"';
    if (metadata.sourceBundleIdentifier)
        *out << ' ' << metadata.sourceBundleIdentifier->toStdString();
    *out << '}';
}

inline void PrintTo(const Note& note, std::ostream* out)
{
    *out << '{' << note.id.toString(QUuid::WithoutBraces).toStdString() << (note.isMarker() ? " marker" : "")
         << (note.isSubheading ? " subheading" : "") << " \"" << note.text.toStdString() << "\" created "
         << note.createdAt.toString(Qt::ISODateWithMs).toStdString() << ", updated "
         << note.updatedAt.toString(Qt::ISODateWithMs).toStdString();
    if (note.doneAt)
        *out << ", done " << note.doneAt->toString(Qt::ISODateWithMs).toStdString();
    if (note.captureMetadata) {
        *out << ", ";
        PrintTo(*note.captureMetadata, out);
    }
    for (const NoteAttachment& attachment : note.attachments)
        *out << ", attachment " << attachment.filename.toStdString() << " (" << attachment.byteCount << " bytes)";
    const std::pair<const char*, const std::optional<QString>*> links[] = {
        {"provider", &note.providerID}, {"provider name", &note.providerName}, {"project", &note.projectPath},
        {"thread", &note.threadID}, {"thread name", &note.threadName}};
    for (const auto& [label, value] : links)
        if (*value)
            *out << ", " << label << " \"" << (*value)->toStdString() << '"';
    *out << '}';
}

inline void PrintTo(const WorkspaceDocument& document, std::ostream* out)
{
    *out << "{schema " << document.schemaVersion << ", revision " << document.revision << ", notes [";
    for (qsizetype i = 0; i < document.notes.size(); ++i) {
        *out << (i ? ", " : "");
        PrintTo(document.notes.at(i), out);
    }
    *out << "]}";
}

inline void PrintTo(const NoteEditDraft& draft, std::ostream* out)
{
    *out << "{editing " << draft.noteID.toString(QUuid::WithoutBraces).toStdString() << " \""
         << draft.text.toStdString() << "\"}";
}

inline void PrintTo(const ComposerDraft& draft, std::ostream* out)
{
    *out << "{\"" << draft.text.toStdString() << '"';
    for (const NoteAttachment& attachment : draft.attachments)
        *out << ", attachment " << attachment.filename.toStdString() << " (" << attachment.byteCount << " bytes)";
    if (draft.editing) {
        *out << ", ";
        PrintTo(*draft.editing, out);
    }
    *out << '}';
}
