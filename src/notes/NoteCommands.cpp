#include "notes/NoteCommands.h"

#include <QStringList>

#include <algorithm>

namespace NoteCommands {

namespace {

[[noreturn]] void fail(NoteCommandError error)
{
    throw NoteCommandFailure(error);
}

qsizetype indexOf(const NoteList& notes, const QUuid& id)
{
    for (qsizetype i = 0; i < notes.size(); ++i) {
        if (notes[i].id == id)
            return i;
    }
    return -1;
}

// The selected notes in document order; invalidSelection when one id names nothing.
NoteList collect(const NoteList& notes, const NoteSelection& selection)
{
    if (selection.isEmpty())
        fail(NoteCommandError::invalidSelection);
    NoteList found;
    for (const Note& note : notes) {
        if (selection.contains(note.id))
            found.append(note);
    }
    if (found.size() < selection.size())
        fail(NoteCommandError::invalidSelection);
    return found;
}

// Lower case with the diacritics taken off, for matching "CAFE" against "café".
QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        result.append(c);
    }
    return result.toCaseFolded();
}

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

NoteList resolveSelection(const NoteList& notes, const NoteSelection& selection)
{
    NoteList found = collect(notes, selection);
    if (std::any_of(found.cbegin(), found.cend(), [](const Note& note) { return note.isMarker(); }))
        fail(NoteCommandError::markerSelected);
    return found;
}

NoteList assigningScope(const NoteList& notes, const NoteSelection& selection, const NoteScope& scope)
{
    resolveSelection(notes, selection);
    NoteList result = notes;
    for (Note& note : result) {
        if (!selection.contains(note.id))
            continue;
        note.providerID = scope.providerID;
        note.providerName = scope.providerName;
        note.projectPath = scope.projectPath;
        note.threadID = scope.threadID;
        note.threadName = scope.threadName;
    }
    return result;
}

qsizetype sectionInsertionIndex(const std::optional<QUuid>& sectionID, const NoteList& notes)
{
    if (!sectionID)
        return notes.size();
    const qsizetype marker = indexOf(notes, *sectionID);
    if (marker < 0)
        return notes.size();
    for (qsizetype i = marker + 1; i < notes.size(); ++i) {
        if (notes[i].isTopLevelMarker())
            return i;
    }
    return notes.size();
}

NoteList togglingDone(const NoteList& notes, const NoteSelection& selection, const QDateTime& date)
{
    const NoteList resolved = resolveSelection(notes, selection);
    const bool allDone = std::all_of(resolved.cbegin(), resolved.cend(), [](const Note& note) { return note.isDone(); });
    NoteList result = notes;
    for (Note& note : result) {
        if (!selection.contains(note.id))
            continue;
        if (allDone)
            note.doneAt.reset();
        else
            note.doneAt = date;
        note.updatedAt = date;
    }
    return result;
}

NoteList addingAttachments(const NoteList& notes, const QList<NoteAttachment>& attachments, const QUuid& noteID,
                           const QDateTime& date)
{
    const qsizetype index = indexOf(notes, noteID);
    if (index < 0 || notes[index].isMarker())
        fail(NoteCommandError::invalidSelection);
    if (notes[index].attachments.size() + attachments.size() > attachmentLimit)
        fail(NoteCommandError::tooManyAttachments);
    NoteList result = notes;
    result[index].attachments.append(attachments);
    result[index].updatedAt = date;
    return result;
}

NoteList removingNotes(const NoteList& notes, const NoteSelection& ids)
{
    NoteList result;
    result.reserve(notes.size());
    for (const Note& note : notes) {
        if (!ids.contains(note.id))
            result.append(note);
    }
    return result;
}

NoteList mergingNotes(const NoteList& notes, const NoteSelection& selection, const QDateTime& date)
{
    const NoteList resolved = resolveSelection(notes, selection);
    if (resolved.size() < 2)
        fail(NoteCommandError::invalidSelection);

    Note merged = resolved.first();
    QStringList texts;
    QList<NoteAttachment> attachments;
    QSet<QUuid> seen;
    bool sameMetadata = true;
    bool allDone = true;
    for (const Note& note : resolved) {
        if (!note.text.isEmpty())
            texts.append(note.text);
        for (const NoteAttachment& attachment : note.attachments) {
            if (!seen.contains(attachment.id)) {
                seen.insert(attachment.id);
                attachments.append(attachment);
            }
        }
        sameMetadata = sameMetadata && note.captureMetadata == merged.captureMetadata;
        allDone = allDone && note.isDone();
    }
    if (attachments.size() > attachmentLimit)
        fail(NoteCommandError::tooManyAttachments);

    merged.text = texts.join(QStringLiteral("\n\n"));
    merged.attachments = attachments;
    merged.updatedAt = date;
    if (!sameMetadata)
        merged.captureMetadata.reset();
    merged.doneAt = allDone ? std::optional<QDateTime>(date) : std::nullopt;

    NoteList result;
    bool placed = false;
    for (const Note& note : notes) {
        if (!placed && note.id == merged.id) {
            result.append(merged);
            placed = true;
        } else if (!selection.contains(note.id)) {
            result.append(note);
        }
    }
    return result;
}

NoteList movingNotes(const NoteList& notes, const NoteSelection& selection, qsizetype destination)
{
    const NoteList block = collect(notes, selection);
    if (destination < 0 || destination > notes.size())
        fail(NoteCommandError::invalidDestination);
    qsizetype before = 0;
    NoteList rest;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        if (selection.contains(notes[i].id)) {
            if (i < destination)
                ++before;
        } else {
            rest.append(notes[i]);
        }
    }
    const qsizetype at = destination - before;
    NoteList result = rest.mid(0, at);
    result.append(block);
    result.append(rest.mid(at));
    return result;
}

NoteList movingNotesStep(const NoteList& notes, const NoteSelection& selection, bool up)
{
    collect(notes, selection);
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        if (selection.contains(notes[i].id)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (up)
        return first > 0 ? movingNotes(notes, selection, first - 1) : notes;
    return last < notes.size() - 1 ? movingNotes(notes, selection, last + 2) : notes;
}

NoteList sectionNotes(const QUuid& markerID, const NoteList& notes)
{
    const qsizetype marker = indexOf(notes, markerID);
    if (marker < 0 || !notes[marker].isMarker())
        return {};
    NoteList result;
    for (qsizetype i = marker + 1; i < notes.size() && !notes[i].isTopLevelMarker(); ++i)
        result.append(notes[i]);
    return result;
}

NoteList sectionMarkers(const NoteList& notes)
{
    NoteList result;
    for (const Note& note : notes) {
        if (note.isTopLevelMarker())
            result.append(note);
    }
    return result;
}

NoteList movingNotesToSection(const NoteList& notes, const NoteSelection& selection,
                              const std::optional<QUuid>& sectionID)
{
    const NoteList block = resolveSelection(notes, selection);
    NoteList result = removingNotes(notes, selection);
    const qsizetype at = sectionInsertionIndex(sectionID, result);
    NoteList moved = result.mid(0, at);
    moved.append(block);
    moved.append(result.mid(at));
    return moved;
}

NoteList searchingNotes(const NoteList& notes, const QString& query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    while (start < end && isBlank(query[start]))
        ++start;
    while (end > start && isBlank(query[end - 1]))
        --end;
    if (start == end)
        return notes;
    const QString needle = folded(query.mid(start, end - start));

    QSet<QUuid> matching;
    for (const Note& note : notes) {
        if (!note.isMarker() && folded(note.text).contains(needle))
            matching.insert(note.id);
    }
    // Walk the list once, remembering the markers of the current stretch: a marker is
    // shown when a matching note follows it before the next top-level marker.
    QSet<QUuid> shownMarkers;
    QList<QUuid> openMarkers;
    for (const Note& note : notes) {
        if (note.isTopLevelMarker())
            openMarkers.clear();
        if (note.isMarker()) {
            openMarkers.append(note.id);
        } else if (matching.contains(note.id)) {
            for (const QUuid& marker : openMarkers)
                shownMarkers.insert(marker);
        }
    }
    NoteList result;
    for (const Note& note : notes) {
        if (matching.contains(note.id) || (note.isMarker() && shownMarkers.contains(note.id)))
            result.append(note);
    }
    return result;
}

QString copyText(const NoteList& notes, const NoteSelection& selection, bool asList)
{
    QStringList parts;
    for (const Note& note : notes) {
        if (note.isMarker() || !selection.contains(note.id))
            continue;
        if (!asList) {
            parts.append(note.text);
            continue;
        }
        QStringList lines = note.text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i)
            lines[i] = (i == 0 ? QStringLiteral("- ") : QStringLiteral("  ")) + lines[i];
        parts.append(lines.join(QLatin1Char('\n')));
    }
    return parts.join(asList ? QStringLiteral("\n") : QStringLiteral("\n\n"));
}

} // namespace NoteCommands
