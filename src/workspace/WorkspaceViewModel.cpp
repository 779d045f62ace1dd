#include "workspace/WorkspaceViewModel.h"

#include "core/Log.h"
#include "platform/Clock.h"
#include "platform/Services.h"
#include "platform/Sounds.h"
#include "platform/Timers.h"

#include <QPointer>

#include <algorithm>

WorkspaceViewModel::WorkspaceViewModel(WorkspaceStore& store, DraftStore& draft, const platform::Services& services,
                                       std::shared_ptr<AttachmentStore> attachments, QObject* parent)
    : QObject(parent), m_store(store), m_draft(draft),
      m_clock(services.clock), m_timers(services.timers),
      m_pasteboard(services.pasteboard), m_sounds(services.sounds), m_browse(store)
{
    // Connected first, so it counts a change before any view hears of it.
    connect(this, &WorkspaceViewModel::changed, this, [this] {
        if (m_draftTextChanging) {
            m_draftTextChanging = false;
            return;
        }
        ++m_contentRevision;
        if (!m_rowStateChanging)
            ++m_listRevision;
    });
    if (!attachments)
        attachments = std::make_shared<AttachmentStore>(m_store.root() + QStringLiteral("/Attachments"));
    WorkspacePanelHost& panel = *this;
    m_attachmentList = std::make_unique<WorkspaceAttachmentList>(m_store, m_draft, std::move(attachments), m_clock, panel);
    m_paste = std::make_unique<WorkspacePasteHandler>(m_draft, *m_attachmentList, panel);
    m_send = std::make_unique<WorkspaceSendModel>(m_store, m_pasteboard, *m_attachmentList, panel);
    connect(m_send.get(), &WorkspaceSendModel::destinationsChanged, this, [this] {
        const RowStateChange rowState(*this);
        Q_EMIT destinationsChanged();
        Q_EMIT changed();
    });
    connect(m_send.get(), &WorkspaceSendModel::lastDestinationIDChanged, this, [this] {
        const RowStateChange rowState(*this);
        Q_EMIT lastDestinationIDChanged();
        Q_EMIT changed();
    });

    // Views that watch only the model redraw when the notes or the draft change.
    for (auto signal : {&WorkspaceStore::notesChanged, &WorkspaceStore::activeScopeChanged,
                        &WorkspaceStore::activeSectionIDChanged, &WorkspaceStore::loadErrorChanged,
                        &WorkspaceStore::saveErrorChanged, &WorkspaceStore::canUndoChanged,
                        &WorkspaceStore::canRedoChanged})
        connect(&m_store, signal, this, &WorkspaceViewModel::changed);
    m_shownScope = m_store.activeScope();
    connect(&m_store, &WorkspaceStore::activeScopeChanged, this, &WorkspaceViewModel::scopeChanged);
    for (auto signal : {&DraftStore::attachmentsChanged, &DraftStore::loadErrorChanged, &DraftStore::saveErrorChanged})
        connect(&m_draft, signal, this, &WorkspaceViewModel::changed);
    connect(&m_draft, &DraftStore::textChanged, this, [this] {
        m_draftTextChanging = true;
        Q_EMIT changed();
    });
}

WorkspaceViewModel::~WorkspaceViewModel() = default;

namespace {

// Assigns value and announces it through the property's signal and changed().
template <typename T, typename Signal>
void assign(WorkspaceViewModel* model, T& field, const T& value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(model->*signal)();
    Q_EMIT model->changed();
}

} // namespace

void WorkspaceViewModel::setQuery(const QString& query) { assign(this, m_query, query, &WorkspaceViewModel::queryChanged); }

void WorkspaceViewModel::setSelection(const NoteSelection& selection)
{
    const RowStateChange rowState(*this);
    assign(this, m_selection, selection, &WorkspaceViewModel::selectionChanged);
}

void WorkspaceViewModel::setAnchor(const std::optional<QUuid>& anchor)
{
    const RowStateChange rowState(*this);
    assign(this, m_anchor, anchor, &WorkspaceViewModel::anchorChanged);
}

void WorkspaceViewModel::setEditingID(const std::optional<QUuid>& id)
{
    // The edit that ran ends (or moves to another note): what was kept of it goes. An edit kept
    // from the last run stays until it is taken up again.
    if (m_editingID && m_editingID != id && m_draft.editing() && m_draft.editing()->noteID == *m_editingID)
        m_draft.setEditing(std::nullopt);
    const RowStateChange rowState(*this);
    assign(this, m_editingID, id, &WorkspaceViewModel::editingIDChanged);
}

void WorkspaceViewModel::setFocus(Focus focus)
{
    const RowStateChange rowState(*this);
    assign(this, m_focus, focus, &WorkspaceViewModel::focusChanged);
}

void WorkspaceViewModel::setApps(const QList<AppEntry>& apps)
{
    if (!m_browse.setApps(apps))
        return;
    Q_EMIT appsChanged();
    Q_EMIT changed();
}

void WorkspaceViewModel::setTree(const CatalogTree& tree)
{
    if (!m_browse.setTree(tree))
        return;
    Q_EMIT treeChanged();
    Q_EMIT changed();
}

void WorkspaceViewModel::setImporting(bool importing)
{
    assign(this, m_isImporting, importing, &WorkspaceViewModel::isImportingChanged);
}

void WorkspaceViewModel::toggleExpanded(const QUuid& id)
{
    QSet<QUuid> expanded = m_expanded;
    if (!expanded.remove(id))
        expanded.insert(id);
    assign(this, m_expanded, expanded, &WorkspaceViewModel::expandedChanged);
}

void WorkspaceViewModel::showToast(const QString& text)
{
    m_toastWork.reset();
    // Set even when equal: the new toast restarts its time.
    m_toast = text;
    {
        const RowStateChange rowState(*this);
        Q_EMIT toastChanged();
        Q_EMIT changed();
    }
    m_toastWork = m_timers->singleShot(toastDuration, [this] {
        m_toastWork.reset();
        const RowStateChange rowState(*this);
        assign(this, m_toast, std::optional<QString>(), &WorkspaceViewModel::toastChanged);
    });
}

void WorkspaceViewModel::playNewNoteSound()
{
    if (m_sounds)
        input::play(newNoteSound, *m_sounds);
}

QDateTime WorkspaceViewModel::now() const
{
    return m_clock->now();
}

std::optional<QString> WorkspaceViewModel::errorText() const
{
    for (const std::optional<QString>* error :
         {&m_store.loadError(), &m_draft.loadError(), &m_store.saveError(), &m_draft.saveError()})
        if (*error)
            return *error;
    return std::nullopt;
}

void WorkspaceViewModel::retry()
{
    if (m_store.loadError())
        m_store.loadDocument();
    else
        (void)m_store.flushNow();
    if (m_draft.loadError())
        m_draft.load();
    else
        (void)m_draft.flushNow();
    resumeKeptEdit();
}

void WorkspaceViewModel::resumeKeptEdit()
{
    const std::optional<NoteEditDraft> kept = m_draft.editing();
    if (!kept || m_editingID == kept->noteID || eitherStoreFailedToLoad())
        return;
    const NoteList& notes = m_store.notes();
    const auto note = std::find_if(notes.cbegin(), notes.cend(), [&](const Note& n) { return n.id == kept->noteID; });
    if (note == notes.cend() || note->kind != Note::Kind::note) {
        // Its note went (undone, deleted elsewhere): the text it was given stays, as a draft.
        const QString text = m_draft.text().isEmpty() ? kept->text : m_draft.text() + QStringLiteral("\n\n") + kept->text;
        m_draft.setEditing(std::nullopt);
        m_draft.setText(text);
        return;
    }
    if (note->text == kept->text) {
        m_draft.setEditing(std::nullopt);
        return;
    }
    showScope(WorkspaceStore::scopeOf(*note));
    beginEditing(kept->noteID);
    // The keyboard goes to the note's editor, as when an edit is begun from the list.
    setFocus(Focus::list);
}

void WorkspaceViewModel::showScope(const NoteScope& scope)
{
    if (scope == m_store.activeScope())
        return;
    m_store.setActiveScope(scope);
}

void WorkspaceViewModel::scopeChanged()
{
    const NoteScope scope = m_store.activeScope();
    if (scope == m_shownScope)
        return;
    m_place.selection = m_selection;
    m_place.anchor = m_anchor;
    m_places.insert(m_shownScope, m_place);
    m_shownScope = scope;
    m_place = m_places.take(scope);
    // A selection the person cannot see is no selection: only notes the scope shows stay.
    QSet<QUuid> shown;
    for (const Note& note : visibleNotes())
        shown.insert(note.id);
    NoteSelection selection;
    for (const QUuid& id : std::as_const(m_place.selection))
        if (shown.contains(id))
            selection.insert(id);
    const std::optional<QUuid> anchor =
        m_place.anchor && shown.contains(*m_place.anchor) ? m_place.anchor : std::optional<QUuid>();
    setEditingID(std::nullopt);
    setSelection(selection);
    setAnchor(anchor);
}

bool WorkspaceViewModel::hasNote(const QUuid& id) const
{
    for (const Note& note : m_store.notes())
        if (note.id == id)
            return true;
    return false;
}

bool WorkspaceViewModel::eitherStoreFailedToLoad() const
{
    return m_store.loadError() || m_draft.loadError();
}

void WorkspaceViewModel::selectOnly(const QUuid& id)
{
    setSelection({id});
    setAnchor(id);
}

NoteSelection WorkspaceViewModel::resolvedSelection() const
{
    NoteSelection ids;
    for (const Note& note : m_store.notes())
        if (!note.isMarker() && m_selection.contains(note.id))
            ids.insert(note.id);
    return ids;
}

NoteSelection WorkspaceViewModel::shownSelection() const
{
    const NoteSelection selected = resolvedSelection();
    NoteSelection shown;
    if (selected.isEmpty())
        return shown;
    for (const Note& note : visibleNotes())
        if (selected.contains(note.id))
            shown.insert(note.id);
    return shown;
}

QCoro::Task<QList<QUrl>> WorkspaceViewModel::importDropped(DroppedPayload payload)
{
    QPointer<WorkspaceViewModel> self(this);
    QCoro::Task<QList<QUrl>> importing = m_attachmentList->importDropped(std::move(payload), typedSource);
    const QList<QUrl> result = co_await std::move(importing);
    // Only files that are now kept in a note leave the shelf.
    if (self && !result.isEmpty() && self->onDroppedFilesImported)
        self->onDroppedFilesImported(result);
    co_return result;
}

void WorkspaceViewModel::sendTo(const capture::SendDestination& destination)
{
    const std::optional<QString> text = m_send->prepareSend(destination, shownSelection(), marksDoneOnCopy);
    if (text && onSend)
        onSend(destination, *text);
}

void WorkspaceViewModel::send()
{
    if (const std::optional<capture::SendDestination> destination = m_send->nextDestination())
        sendTo(*destination);
}

// --- Commands on notes as a list: selection with the pointer and the keys, inline
// editing, done, moves, merge, delete, sections, Escape and typed notes.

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

QString WorkspaceViewModel::editText(const QUuid& id) const
{
    if (m_draft.editing() && m_draft.editing()->noteID == id)
        return m_draft.editing()->text;
    for (const Note& note : m_store.notes())
        if (note.id == id)
            return note.text;
    return {};
}

void WorkspaceViewModel::setEditText(const QUuid& id, const QString& text)
{
    if (m_editingID != id)
        return;
    const bool unchanged = std::any_of(m_store.notes().cbegin(), m_store.notes().cend(),
                                       [&](const Note& note) { return note.id == id && note.text == text; });
    m_draft.setEditing(unchanged ? std::nullopt : std::optional<NoteEditDraft>(NoteEditDraft{id, text}));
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
    // The kept edit goes only once the note holds it on disk: written now, not a moment later.
    const std::optional<NoteEditDraft> kept = m_draft.editing();
    const bool onDisk = m_store.flushNow();
    setEditingID(std::nullopt);
    if (!onDisk && kept)
        m_draft.setEditing(kept);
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
        clearSearch();
    } else if (!m_selection.isEmpty()) {
        setSelection({});
        setAnchor(std::nullopt);
        setFocus(Focus::composer);
    } else if (onClose) {
        onClose();
    }
}

void WorkspaceViewModel::clearSearch()
{
    const NoteSelection selection = m_selection;
    const std::optional<QUuid> anchor = m_anchor;
    setQuery(QString());
    if (!anchor || visibleIndex(*anchor))
        return;
    for (const Note& note : m_store.notes()) {
        if (note.id != *anchor)
            continue;
        m_store.setActiveScope(WorkspaceStore::scopeOf(note));
        // The search's selection, not the one the scope had before.
        NoteSelection shown;
        for (const Note& candidate : visibleNotes())
            if (selection.contains(candidate.id))
                shown.insert(candidate.id);
        setSelection(shown);
        setAnchor(anchor);
        return;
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
    // The note is on disk: the draft that held it is emptied on disk at once, not a quarter of
    // a second later, so a crash in between cannot send it again.
    m_draft.clearNow();
    setSelection({note.id});
    setAnchor(note.id);
    playNewNoteSound();
    showToast(QStringLiteral("Added"));
}

#include "moc_WorkspaceViewModel.cpp"
