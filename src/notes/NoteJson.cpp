#include "notes/NoteJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

namespace NoteJson {

// ---- Encoding --------------------------------------------------------------------------

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString dateText(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODate);
}

namespace {

void putOptional(QJsonObject& object, const char* key, const std::optional<QString>& value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

QJsonArray attachmentArray(const QList<NoteAttachment>& attachments)
{
    QJsonArray array;
    for (const NoteAttachment& attachment : attachments)
        array.append(toJson(attachment));
    return array;
}

} // namespace

QJsonObject toJson(const CaptureMetadata& metadata)
{
    QJsonObject object;
    putOptional(object, "sourceApp", metadata.sourceApp);
    putOptional(object, "sourceBundleIdentifier", metadata.sourceBundleIdentifier);
    object.insert(QLatin1String("method"), methodName(metadata.method));
    return object;
}

QJsonObject toJson(const NoteAttachment& attachment)
{
    return QJsonObject{
        {QLatin1String("id"), uuidText(attachment.id)},
        {QLatin1String("filename"), attachment.filename},
        {QLatin1String("contentType"), attachment.contentType},
        {QLatin1String("byteCount"), attachment.byteCount},
        {QLatin1String("createdAt"), dateText(attachment.createdAt)},
    };
}

QJsonObject toJson(const Note& note)
{
    QJsonObject object{
        {QLatin1String("id"), uuidText(note.id)},
        {QLatin1String("text"), note.text},
        {QLatin1String("createdAt"), dateText(note.createdAt)},
        {QLatin1String("updatedAt"), dateText(note.updatedAt)},
        {QLatin1String("kind"), kindName(note.kind)},
        {QLatin1String("isSubheading"), note.isSubheading},
    };
    if (note.captureMetadata)
        object.insert(QLatin1String("captureMetadata"), toJson(*note.captureMetadata));
    if (!note.attachments.isEmpty())
        object.insert(QLatin1String("attachments"), attachmentArray(note.attachments));
    putOptional(object, "providerID", note.providerID);
    putOptional(object, "providerName", note.providerName);
    putOptional(object, "projectPath", note.projectPath);
    putOptional(object, "threadID", note.threadID);
    putOptional(object, "threadName", note.threadName);
    if (note.doneAt)
        object.insert(QLatin1String("doneAt"), dateText(*note.doneAt));
    return object;
}

QJsonObject toJson(const NoteScope& scope)
{
    QJsonObject object;
    putOptional(object, "providerID", scope.providerID);
    putOptional(object, "providerName", scope.providerName);
    putOptional(object, "projectPath", scope.projectPath);
    putOptional(object, "projectName", scope.projectName);
    putOptional(object, "threadID", scope.threadID);
    putOptional(object, "threadName", scope.threadName);
    return object;
}

QByteArray encodeObject(const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted, so the indented form has sorted keys.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray encodeDocument(const WorkspaceDocument& document)
{
    // QJsonValue holds no unsigned 64-bit integer, so the revision goes in as a marker
    // string and its exact decimal text replaces the marker afterwards.
    static const QLatin1String marker("\x01revision\x01");
    QJsonArray notes;
    for (const Note& note : document.notes)
        notes.append(toJson(note));
    const QJsonObject root{
        {QLatin1String("notes"), notes},
        {QLatin1String("revision"), marker},
        {QLatin1String("schemaVersion"), document.schemaVersion},
    };
    QByteArray bytes = encodeObject(root);
    const QByteArray quotedMarker = "\"\\u0001revision\\u0001\"";
    const qsizetype at = bytes.lastIndexOf(quotedMarker);
    Q_ASSERT(at > 0);
    bytes.replace(at, quotedMarker.size(), QByteArray::number(quint64(document.revision)));
    return bytes;
}

QByteArray encodeDraft(const ComposerDraft& draft)
{
    QJsonObject object{
        {QLatin1String("text"), draft.text},
        {QLatin1String("attachments"), attachmentArray(draft.attachments)},
    };
    if (draft.editing)
        object.insert(QLatin1String("editing"), QJsonObject{
                                                    {QLatin1String("noteID"), uuidText(draft.editing->noteID)},
                                                    {QLatin1String("text"), draft.editing->text},
                                                });
    return encodeObject(object);
}

QByteArray encodePanelState(const PanelState& state)
{
    QJsonObject object;
    if (state.activeSectionID)
        object.insert(QLatin1String("activeSectionID"), uuidText(*state.activeSectionID));
    if (state.activeScope)
        object.insert(QLatin1String("activeScope"), toJson(*state.activeScope));
    return encodeObject(object);
}

// ---- Decoding --------------------------------------------------------------------------

namespace {

[[noreturn]] void fail(const char* what)
{
    throw DecodingError(QString::fromLatin1(what));
}

// Owns the parser so that the elements stay valid while a file is decoded.
class Parsed {
public:
    explicit Parsed(const QByteArray& bytes)
    {
        // Bytes read through StoredFile come with spare room after the data, so they are
        // parsed where they are; anything else is copied into a padded buffer first.
        const bool padded = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
        if (m_parser.parse(bytes.constData(), size_t(bytes.size()), !padded).get(m_root) != simdjson::SUCCESS)
            fail("not valid JSON");
    }
    object rootObject() const
    {
        object result;
        if (m_root.get(result) != simdjson::SUCCESS)
            fail("top level is not an object");
        return result;
    }

private:
    simdjson::dom::parser m_parser;
    element m_root;
};

// The member's value, or none when it is missing or null.
std::optional<element> member(const object& parent, const char* key)
{
    element value;
    if (parent.at_key(key).get(value) != simdjson::SUCCESS || value.is_null())
        return std::nullopt;
    return value;
}

element required(const object& parent, const char* key)
{
    const std::optional<element> value = member(parent, key);
    if (!value)
        fail(key);
    return *value;
}

QString stringOf(const element& value, const char* key)
{
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS)
        fail(key);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<QString> optionalString(const object& parent, const char* key)
{
    const std::optional<element> value = member(parent, key);
    if (!value)
        return std::nullopt;
    return stringOf(*value, key);
}

QUuid uuidOf(const element& value, const char* key)
{
    const QString text = stringOf(value, key);
    const QUuid id = text.size() == 36 ? QUuid::fromString(text) : QUuid();
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        fail(key);
    return id;
}

QDateTime dateOf(const element& value, const char* key)
{
    const QString text = stringOf(value, key);
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        fail(key);
    if (date.timeSpec() == Qt::LocalTime)  // no zone written: read as UTC
        date.setTimeSpec(Qt::UTC);
    return date.toUTC();
}

qint64 int64Of(const element& value, const char* key)
{
    int64_t number = 0;
    if (value.get(number) != simdjson::SUCCESS)
        fail(key);
    return number;
}

bool boolOf(const element& value, const char* key)
{
    bool flag = false;
    if (value.get(flag) != simdjson::SUCCESS)
        fail(key);
    return flag;
}

object objectOf(const element& value, const char* key)
{
    object result;
    if (value.get(result) != simdjson::SUCCESS)
        fail(key);
    return result;
}

array arrayOf(const element& value, const char* key)
{
    array result;
    if (value.get(result) != simdjson::SUCCESS)
        fail(key);
    return result;
}

CaptureMetadata metadataOf(const object& source)
{
    CaptureMetadata metadata;
    metadata.sourceApp = optionalString(source, "sourceApp");
    metadata.sourceBundleIdentifier = optionalString(source, "sourceBundleIdentifier");
    const std::optional<CaptureMetadata::Method> method = methodFromName(stringOf(required(source, "method"), "method"));
    if (!method)
        fail("method");
    metadata.method = *method;
    return metadata;
}

NoteAttachment attachmentOf(const element& value)
{
    const object source = objectOf(value, "attachment");
    NoteAttachment attachment;
    attachment.id = uuidOf(required(source, "id"), "id");
    attachment.filename = stringOf(required(source, "filename"), "filename");
    attachment.contentType = stringOf(required(source, "contentType"), "contentType");
    attachment.byteCount = int64Of(required(source, "byteCount"), "byteCount");
    attachment.createdAt = dateOf(required(source, "createdAt"), "createdAt");
    return attachment;
}

QList<NoteAttachment> attachmentsOf(const object& parent)
{
    QList<NoteAttachment> attachments;
    if (const std::optional<element> value = member(parent, "attachments")) {
        for (element item : arrayOf(*value, "attachments"))
            attachments.append(attachmentOf(item));
    }
    return attachments;
}

Note noteOf(const element& value)
{
    const object source = objectOf(value, "note");
    Note note;
    note.id = uuidOf(required(source, "id"), "id");
    note.text = stringOf(required(source, "text"), "text");
    note.createdAt = dateOf(required(source, "createdAt"), "createdAt");
    const std::optional<element> updated = member(source, "updatedAt");
    note.updatedAt = updated ? dateOf(*updated, "updatedAt") : note.createdAt;
    if (const std::optional<element> metadata = member(source, "captureMetadata"))
        note.captureMetadata = metadataOf(objectOf(*metadata, "captureMetadata"));
    note.attachments = attachmentsOf(source);
    note.providerID = optionalString(source, "providerID");
    note.providerName = optionalString(source, "providerName");
    note.projectPath = optionalString(source, "projectPath");
    note.threadID = optionalString(source, "threadID");
    note.threadName = optionalString(source, "threadName");
    if (const std::optional<element> done = member(source, "doneAt"))
        note.doneAt = dateOf(*done, "doneAt");
    if (const std::optional<element> kind = member(source, "kind")) {
        const std::optional<Note::Kind> parsed = kindFromName(stringOf(*kind, "kind"));
        if (!parsed)
            fail("kind");
        note.kind = *parsed;
    }
    if (const std::optional<element> subheading = member(source, "isSubheading"))
        note.isSubheading = boolOf(*subheading, "isSubheading");
    return note;
}

NoteScope scopeOf(const object& source)
{
    NoteScope scope;
    scope.providerID = optionalString(source, "providerID");
    scope.providerName = optionalString(source, "providerName");
    scope.projectPath = optionalString(source, "projectPath");
    scope.projectName = optionalString(source, "projectName");
    scope.threadID = optionalString(source, "threadID");
    scope.threadName = optionalString(source, "threadName");
    return scope;
}

} // namespace

qint64 decodeSchemaVersion(const QByteArray& bytes)
{
    const Parsed parsed(bytes);
    return int64Of(required(parsed.rootObject(), "schemaVersion"), "schemaVersion");
}

WorkspaceDocument decodeDocument(const QByteArray& bytes)
{
    const Parsed parsed(bytes);
    const object root = parsed.rootObject();
    WorkspaceDocument document;
    document.schemaVersion = int64Of(required(root, "schemaVersion"), "schemaVersion");
    uint64_t revision = 0;
    if (required(root, "revision").get(revision) != simdjson::SUCCESS)
        fail("revision");
    document.revision = revision;
    const array notes = arrayOf(required(root, "notes"), "notes");
    document.notes.reserve(qsizetype(notes.size()));
    for (element item : notes)
        document.notes.append(noteOf(item));
    return document;
}

ComposerDraft decodeDraft(const QByteArray& bytes)
{
    const Parsed parsed(bytes);
    const object root = parsed.rootObject();
    ComposerDraft draft;
    draft.text = optionalString(root, "text").value_or(QString());
    draft.attachments = attachmentsOf(root);
    if (const std::optional<element> editing = member(root, "editing")) {
        const object source = objectOf(*editing, "editing");
        draft.editing = NoteEditDraft{uuidOf(required(source, "noteID"), "noteID"),
                                      stringOf(required(source, "text"), "text")};
    }
    return draft;
}

PanelState decodePanelState(const QByteArray& bytes)
{
    const Parsed parsed(bytes);
    const object root = parsed.rootObject();
    PanelState state;
    if (const std::optional<element> id = member(root, "activeSectionID"))
        state.activeSectionID = uuidOf(*id, "activeSectionID");
    if (const std::optional<element> scope = member(root, "activeScope"))
        state.activeScope = scopeOf(objectOf(*scope, "activeScope"));
    return state;
}

namespace {

// A forward scan over the top-level object for its "revision" member, without building
// a tree: the writer reads the revision back from every document it writes, and a
// document can be hundreds of megabytes.
class TopLevelScanner {
public:
    explicit TopLevelScanner(const QByteArray& bytes)
        : m_p(bytes.constData())
        , m_end(bytes.constData() + bytes.size())
    {
    }

    // The raw text of the member's value when it is a number; none otherwise.
    std::optional<std::string_view> numberMember(std::string_view key)
    {
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        for (;;) {
            skipSpace();
            std::string_view name;
            if (!string(name))
                return std::nullopt;
            skipSpace();
            if (!take(':'))
                return std::nullopt;
            skipSpace();
            if (name == key) {
                const char* start = m_p;
                while (m_p < m_end && (std::isdigit(static_cast<unsigned char>(*m_p)) || *m_p == '-' || *m_p == '+'
                                       || *m_p == '.' || *m_p == 'e' || *m_p == 'E'))
                    ++m_p;
                if (m_p == start)
                    return std::nullopt;
                return std::string_view(start, size_t(m_p - start));
            }
            if (!skipValue())
                return std::nullopt;
            skipSpace();
            if (!take(','))
                return std::nullopt;
        }
    }

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool take(char c)
    {
        if (m_p >= m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }
    // A string's raw contents (escapes left as they are).
    bool string(std::string_view& contents)
    {
        if (!take('"'))
            return false;
        const char* start = m_p;
        while (m_p < m_end && *m_p != '"')
            m_p += *m_p == '\\' ? 2 : 1;
        if (m_p >= m_end)
            return false;
        contents = std::string_view(start, size_t(m_p - start));
        ++m_p;
        return true;
    }
    bool skipValue()
    {
        int depth = 0;
        do {
            if (m_p >= m_end)
                return false;
            const char c = *m_p;
            if (c == '"') {
                std::string_view ignored;
                if (!string(ignored))
                    return false;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    return true;  // the end of the top-level object: an empty scalar
                --depth;
            } else if (c == ',' && depth == 0) {
                return true;
            }
            ++m_p;
        } while (depth > 0 || (m_p < m_end && *m_p != ',' && *m_p != '}'));
        return true;
    }

    const char* m_p;
    const char* m_end;
};

} // namespace

std::optional<std::uint64_t> revisionOf(const QByteArray& bytes)
{
    const std::optional<std::string_view> text = TopLevelScanner(bytes).numberMember("revision");
    if (!text || text->empty() || text->front() == '-' || text->front() == '+')
        return std::nullopt;
    if (std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        const quint64 value = QByteArray(text->data(), qsizetype(text->size())).toULongLong(&ok, 10);
        if (ok)
            return value;
        return std::nullopt;
    }
    // A whole number written with a fraction or an exponent ("18.0") still converts exactly.
    bool ok = false;
    const double number = QByteArray(text->data(), qsizetype(text->size())).toDouble(&ok);
    if (ok && number >= 0 && std::floor(number) == number && number < 18446744073709551616.0)
        return std::uint64_t(number);
    return std::nullopt;
}

} // namespace NoteJson

// ---- Enumeration names ---------------------------------------------------------------

QString kindName(Note::Kind kind)
{
    return kind == Note::Kind::marker ? QStringLiteral("marker") : QStringLiteral("note");
}

std::optional<Note::Kind> kindFromName(const QString& name)
{
    if (name == QLatin1String("note"))
        return Note::Kind::note;
    if (name == QLatin1String("marker"))
        return Note::Kind::marker;
    return std::nullopt;
}

QString methodName(CaptureMetadata::Method method)
{
    switch (method) {
    case CaptureMetadata::Method::accessibility: return QStringLiteral("accessibility");
    case CaptureMetadata::Method::clipboard: return QStringLiteral("clipboard");
    case CaptureMetadata::Method::typed: return QStringLiteral("typed");
    }
    return QStringLiteral("typed");
}

std::optional<CaptureMetadata::Method> methodFromName(const QString& name)
{
    if (name == QLatin1String("accessibility"))
        return CaptureMetadata::Method::accessibility;
    if (name == QLatin1String("clipboard"))
        return CaptureMetadata::Method::clipboard;
    if (name == QLatin1String("typed"))
        return CaptureMetadata::Method::typed;
    return std::nullopt;
}
