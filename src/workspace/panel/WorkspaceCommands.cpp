// The panel's commands on notes as a list: selection with the pointer and the keys,
// inline editing, done, moves, merge, delete, sections, Escape and typed notes.

#include "workspace/panel/WorkspaceViewModel.h"

#include "core/Log.h"

void WorkspaceViewModel::select(const QUuid& id, bool extend, bool toggle)
{
    if (toggle) {
        NoteSelection selection = m_selection;
        if (!selection.remove(id))
            selection.insert(id);
        setSelection(selection);
        setAnchor(id);
    } else {
        const std::optional<qsizetype> from = m_anchor ? visibleIndex(*m_anchor) : std::nullopt;
        const std::optional<qsizetype> to = extend && from ? visibleIndex(id) : std::nullopt;
        if (extend && from && to) {
            const NoteList notes = visibleNotes();
            NoteSelection range;
            for (qsizetype i = std::min(*from, *to); i <= std::max(*from, *to); ++i)
                range.insert(notes[i].id);
            setSelection(range);
        } else {
            setSelection({id});
            setAnchor(id);
        }
    }
    setFocus(Focus::list);
}

void WorkspaceViewModel::moveSelection(bool down, bool extend)
{
    const NoteList notes = visibleNotes();
    if (notes.isEmpty())
        return;
    const std::optional<qsizetype> position = m_anchor ? visibleIndex(*m_anchor) : std::nullopt;
    if (!position) {
        const QUuid target = down ? notes.constFirst().id : notes.constLast().id;
        setSelection({target});
        setAnchor(target);
        return;
    }
    const qsizetype next = down ? std::min(notes.size() - 1, *position + 1) : std::max<qsizetype>(0, *position - 1);
    const QUuid target = notes[next].id;
    if (extend) {
        // The anchor follows the cursor, so repeated moves only ever grow the selection.
        NoteSelection selection = m_selection;
        selection.insert(target);
        setSelection(selection);
        setAnchor(target);
    } else {
        select(target, false, false);
    }
}

void WorkspaceViewModel::selectAll()
{
    NoteSelection all;
    for (const Note& note : visibleNotes())
        all.insert(note.id);
    setSelection(all);
}

void WorkspaceViewModel::beginEditing(const QUuid& id)
{
    if (!hasNote(id))
        return;
    setEditingID(id);
    setSelection({id});
    setAnchor(id);
}

void WorkspaceViewModel::commitEdit(const QUuid& id, const QString& text)
{
    if (!text.trimmed().isEmpty()) {
        m_store.updateNoteText(id, text, now());
    } else {
        m_store.deleteNotes({id});
        setSelection({});
        setAnchor(std::nullopt);
    }
    setEditingID(std::nullopt);
    setFocus(Focus::list);
}

void WorkspaceViewModel::toggleDone()
{
    const NoteSelection ids = resolvedSelection();
    if (ids.isEmpty())
        return;
    try {
        m_store.commitNotes(NoteCommands::togglingDone(m_store.notes(), ids, now()));
    } catch (const NoteCommandFailure&) {
        // the document stays as it was
    }
}

void WorkspaceViewModel::moveSelectedNotes(bool up)
{
    if (m_selection.isEmpty())
        return;
    m_store.moveNotesStep(m_selection, up);
}

void WorkspaceViewModel::mergeSelection()
{
    const NoteSelection ids = resolvedSelection();
    if (ids.size() < 2)
        return;
    QUuid first;
    for (const Note& note : m_store.notes()) {
        if (ids.contains(note.id)) {
            first = note.id;
            break;
        }
    }
    try {
        m_store.commitNotes(NoteCommands::mergingNotes(m_store.notes(), ids, now()));
    } catch (const NoteCommandFailure&) {
        // too many attachments together: nothing changes, nothing is shown
    }
    setSelection({first});
    setAnchor(first);
}

void WorkspaceViewModel::deleteSelection()
{
    if (m_selection.isEmpty())
        return;
    const NoteList before = visibleNotes();
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (m_selection.contains(before[i].id))
            positions.append(i);
    m_store.deleteNotes(m_selection);
    const NoteList after = visibleNotes();
    if (!positions.isEmpty() && !after.isEmpty()) {
        const qsizetype at = positions.constFirst();
        const QUuid successor = at < after.size() ? after[at].id : after.constLast().id;
        setSelection({successor});
        setAnchor(successor);
    } else {
        setSelection({});
        setAnchor(std::nullopt);
    }
}

void WorkspaceViewModel::clearDone()
{
    NoteSelection done;
    for (const Note& note : m_store.notesInScope(m_store.activeScope()))
        if (note.isDone())
            done.insert(note.id);
    if (done.isEmpty())
        return;
    m_store.deleteNotes(done);
    NoteSelection kept;
    for (const QUuid& id : m_selection)
        if (hasNote(id))
            kept.insert(id);
    setSelection(kept);
}

void WorkspaceViewModel::addSection(const QString& title)
{
    const QString trimmed = title.trimmed();
    if (m_store.loadError() || trimmed.isEmpty())
        return;
    const NoteScope& scope = m_store.activeScope();
    Note marker;
    marker.id = QUuid::createUuid();
    marker.text = trimmed;
    marker.createdAt = now();
    marker.updatedAt = marker.createdAt;
    marker.providerID = scope.providerID;
    marker.providerName = scope.providerName;
    marker.projectPath = scope.projectPath;
    marker.threadID = scope.threadID;
    marker.threadName = scope.threadName;
    marker.kind = Note::Kind::marker;
    NoteList notes = m_store.notes();
    notes.append(marker);
    m_store.commitNotes(notes);
    m_store.setActiveSection(marker.id);
}

void WorkspaceViewModel::handleEscape()
{
    if (m_editingID) {
        setEditingID(std::nullopt);
        setFocus(Focus::list);
    } else if (isSearching()) {
        setQuery(QString());
    } else if (!m_selection.isEmpty()) {
        setSelection({});
        setAnchor(std::nullopt);
        setFocus(Focus::composer);
    } else if (onClose) {
        onClose();
    }
}

bool WorkspaceViewModel::submit() const
{
    const ComposerDraft draft{m_draft.text(), m_draft.attachments()};
    return !m_isImporting && !draft.isEmpty() && !eitherStoreFailedToLoad();
}

void WorkspaceViewModel::addTypedNote()
{
    if (!submit())
        return;
    CaptureMetadata metadata;
    if (typedSource) {
        metadata.sourceApp = typedSource->sourceApp;
        metadata.sourceBundleIdentifier = typedSource->sourceBundleIdentifier;
    }
    metadata.method = CaptureMetadata::Method::typed;
    const QList<NoteAttachment> attached = m_draft.attachments();
    const Note note = m_store.addNote(m_draft.text(), metadata, attached, m_store.activeScope(), now());
    if (!hasNote(note.id))
        return;  // refused: the draft keeps everything
    if (!m_store.flushNow()) {
        // Not on disk: take the note back so the draft is the only copy and nothing is lost.
        m_store.undo();
        qCWarning(Log::workspace) << "typed note not saved; draft kept";
        return;
    }
    m_draft.setText(QString());
    m_draft.setAttachments({});
    setSelection({note.id});
    setAnchor(note.id);
    playNewNoteSound();
    showToast(QStringLiteral("Added"));
}
