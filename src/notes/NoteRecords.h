#pragma once

// The value records of the notes workspace: notes and section markers, how a note's
// text arrived, attached files, the notes document and the composer draft (with an edit in
// place under way).
// Plain values, copied freely; the stores own the lists that hold them.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

struct CaptureMetadata {
    enum class Method { accessibility, clipboard, typed };

    std::optional<QString> sourceApp;
    std::optional<QString> sourceBundleIdentifier;
    Method method = Method::typed;

    friend bool operator==(const CaptureMetadata&, const CaptureMetadata&) = default;
};

struct NoteAttachment {
    QUuid id;
    QString filename;     // one path component; see StoredFile::isSafeName
    QString contentType;  // a MIME type name on this system
    qint64 byteCount = 0;
    QDateTime createdAt;

    friend bool operator==(const NoteAttachment&, const NoteAttachment&) = default;
};

struct Note {
    enum class Kind { note, marker };

    QUuid id;
    QString text;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<CaptureMetadata> captureMetadata;
    QList<NoteAttachment> attachments;
    std::optional<QString> providerID;
    std::optional<QString> projectPath;
    std::optional<QString> threadID;
    std::optional<QString> providerName;
    std::optional<QString> threadName;
    std::optional<QDateTime> doneAt;
    Kind kind = Kind::note;
    bool isSubheading = false;

    bool isDone() const { return doneAt.has_value(); }
    bool isMarker() const { return kind == Kind::marker; }
    // A marker that opens a section (not a subheading).
    bool isTopLevelMarker() const { return kind == Kind::marker && !isSubheading; }

    friend bool operator==(const Note&, const Note&) = default;
};

using NoteList = QList<Note>;

// The notes that keep(note) keeps, in order. When it keeps them all, the list itself is
// given back (shared, not copied: a document of many notes is not copied for a view).
template <typename Keep>
NoteList keptNotes(const NoteList& notes, Keep&& keep)
{
    qsizetype first = 0;
    while (first < notes.size() && keep(notes[first]))
        ++first;
    if (first == notes.size())
        return notes;
    NoteList kept;
    kept.reserve(first);
    kept.append(notes.cbegin(), notes.cbegin() + first);
    for (qsizetype i = first + 1; i < notes.size(); ++i)
        if (keep(notes[i]))
            kept.append(notes[i]);
    return kept;
}

struct WorkspaceDocument {
    static constexpr qint64 currentSchemaVersion = 1;

    qint64 schemaVersion = currentSchemaVersion;
    std::uint64_t revision = 0;
    NoteList notes;

    friend bool operator==(const WorkspaceDocument&, const WorkspaceDocument&) = default;
};

// A note's text being edited in place and not yet committed.
struct NoteEditDraft {
    QUuid noteID;
    QString text;

    friend bool operator==(const NoteEditDraft&, const NoteEditDraft&) = default;
};

struct ComposerDraft {
    QString text;
    QList<NoteAttachment> attachments;
    // The edit in place under way beside the composer's draft, kept with it so that a crash
    // loses neither; none when no note is being edited.
    std::optional<NoteEditDraft> editing = std::nullopt;

    // True when the text is only white space and line breaks and nothing is attached.
    bool isEmpty() const { return text.trimmed().isEmpty() && attachments.isEmpty(); }

    friend bool operator==(const ComposerDraft&, const ComposerDraft&) = default;
};

// The stored text of the two enumerations ("note"/"marker", "accessibility"/"clipboard"/"typed").
QString kindName(Note::Kind kind);
std::optional<Note::Kind> kindFromName(const QString& name);
QString methodName(CaptureMetadata::Method method);
std::optional<CaptureMetadata::Method> methodFromName(const QString& name);

// Hashing by the stored text, so the enumerations can key a QSet or QHash.
inline size_t qHash(Note::Kind kind, size_t seed = 0) { return ::qHash(kindName(kind), seed); }
inline size_t qHash(CaptureMetadata::Method method, size_t seed = 0) { return ::qHash(methodName(method), seed); }
