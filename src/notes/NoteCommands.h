#pragma once

// The editing commands of the notes workspace: pure functions over a note list in
// display order and, for most of them, a selection (a set of note ids, order ignored).
// Each returns a new list (or an index, a sublist, a text) and leaves its input alone,
// or throws NoteCommandFailure and has no effect. None reads the clock: the caller
// passes the date to stamp and commits the result.

#include "core/ErrorCode.h"
#include "notes/NoteRecords.h"
#include "catalog/NoteScope.h"

#include <QSet>

enum class NoteCommandError { invalidSelection, markerSelected, invalidDestination, tooManyAttachments };
using NoteCommandFailure = FailureError<NoteCommandError>;

using NoteSelection = QSet<QUuid>;

namespace NoteCommands {

constexpr qsizetype attachmentLimit = 10;

// The selected notes in document order; invalidSelection, markerSelected.
NoteList resolveSelection(const NoteList& notes, const NoteSelection& selection);
NoteList assigningScope(const NoteList& notes, const NoteSelection& selection, const NoteScope& scope);
// The index at the end of the section that the marker opens; the end of the list
// when there is no such marker.
qsizetype sectionInsertionIndex(const std::optional<QUuid>& sectionID, const NoteList& notes);
NoteList togglingDone(const NoteList& notes, const NoteSelection& selection, const QDateTime& date);
NoteList addingAttachments(const NoteList& notes, const QList<NoteAttachment>& attachments, const QUuid& noteID,
                           const QDateTime& date);
NoteList removingNotes(const NoteList& notes, const NoteSelection& ids);
NoteList mergingNotes(const NoteList& notes, const NoteSelection& selection, const QDateTime& date);
// destination: before the note now at that index; notes.size() is the end.
NoteList movingNotes(const NoteList& notes, const NoteSelection& selection, qsizetype destination);
NoteList movingNotesStep(const NoteList& notes, const NoteSelection& selection, bool up);
NoteList sectionNotes(const QUuid& markerID, const NoteList& notes);
NoteList sectionMarkers(const NoteList& notes);
NoteList movingNotesToSection(const NoteList& notes, const NoteSelection& selection,
                              const std::optional<QUuid>& sectionID);
NoteList searchingNotes(const NoteList& notes, const QString& query);
QString copyText(const NoteList& notes, const NoteSelection& selection, bool asList);

} // namespace NoteCommands
