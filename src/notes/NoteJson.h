#pragma once

// The JSON forms of the workspace records. Files are written pretty-printed with sorted
// keys, dates as ISO 8601 text in UTC with whole seconds, UUIDs in upper case, and no
// key for a value that is not set. Reading ignores unknown keys and treats null like a
// missing key; anything else that does not fit throws DecodingError for the whole file.
// The document's revision is an exact unsigned 64-bit integer: it never passes through
// a double in either direction.

#include "core/ErrorCode.h"
#include "notes/NoteRecords.h"
#include "catalog/NoteScope.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace NoteJson {

QString uuidText(const QUuid& id);  // 36 characters, upper case
QString dateText(const QDateTime& date);

QJsonObject toJson(const CaptureMetadata& metadata);
QJsonObject toJson(const NoteAttachment& attachment);
QJsonObject toJson(const Note& note);
QJsonObject toJson(const NoteScope& scope);

QByteArray encodeDocument(const WorkspaceDocument& document);
QByteArray encodeDraft(const ComposerDraft& draft);
// Any object, pretty-printed with sorted keys.
QByteArray encodeObject(const QJsonObject& object);

// The document's "schemaVersion" alone, so that a newer format is refused before the
// rest is looked at. Throws DecodingError.
qint64 decodeSchemaVersion(const QByteArray& bytes);
WorkspaceDocument decodeDocument(const QByteArray& bytes);
ComposerDraft decodeDraft(const QByteArray& bytes);

// The workspace panel's saved state ("state.json").
struct PanelState {
    std::optional<QUuid> activeSectionID;
    std::optional<NoteScope> activeScope;
};
QByteArray encodePanelState(const PanelState& state);
PanelState decodePanelState(const QByteArray& bytes);

// The top-level "revision" of written bytes when it is a number that is exactly an
// unsigned 64-bit integer; none for anything else (never throws).
std::optional<std::uint64_t> revisionOf(const QByteArray& bytes);

} // namespace NoteJson
