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
