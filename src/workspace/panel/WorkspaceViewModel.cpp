#include "workspace/panel/WorkspaceViewModel.h"

#include "platform/Clock.h"
#include "platform/Services.h"
#include "platform/Sounds.h"
#include "platform/Timers.h"

WorkspaceViewModel::WorkspaceViewModel(WorkspaceStore& store, DraftStore& draft, const platform::Services& services,
                                       std::shared_ptr<AttachmentStore> attachments, QObject* parent)
    : QObject(parent), m_store(store), m_draft(draft), m_attachments(std::move(attachments)),
      m_clock(services.clock), m_timers(services.timers),
      m_pasteboard(services.pasteboard), m_sounds(services.sounds)
{
    if (!m_attachments)
        m_attachments = std::make_shared<AttachmentStore>(m_store.root() + QStringLiteral("/Attachments"));

    // Views that watch only the model redraw when the notes or the draft change.
    for (auto signal : {&WorkspaceStore::notesChanged, &WorkspaceStore::activeScopeChanged,
                        &WorkspaceStore::activeSectionIDChanged, &WorkspaceStore::loadErrorChanged,
                        &WorkspaceStore::saveErrorChanged, &WorkspaceStore::canUndoChanged,
                        &WorkspaceStore::canRedoChanged})
        connect(&m_store, signal, this, &WorkspaceViewModel::changed);
    for (auto signal : {&DraftStore::textChanged, &DraftStore::attachmentsChanged, &DraftStore::loadErrorChanged,
                        &DraftStore::saveErrorChanged})
        connect(&m_draft, signal, this, &WorkspaceViewModel::changed);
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
    assign(this, m_selection, selection, &WorkspaceViewModel::selectionChanged);
}

void WorkspaceViewModel::setAnchor(const std::optional<QUuid>& anchor)
{
    assign(this, m_anchor, anchor, &WorkspaceViewModel::anchorChanged);
}

void WorkspaceViewModel::setEditingID(const std::optional<QUuid>& id)
{
    assign(this, m_editingID, id, &WorkspaceViewModel::editingIDChanged);
}

void WorkspaceViewModel::setFocus(Focus focus) { assign(this, m_focus, focus, &WorkspaceViewModel::focusChanged); }

void WorkspaceViewModel::setCaptureStatus(CaptureStatus status)
{
    assign(this, m_captureStatus, status, &WorkspaceViewModel::captureStatusChanged);
}

void WorkspaceViewModel::setApps(const QList<AppEntry>& apps) { assign(this, m_apps, apps, &WorkspaceViewModel::appsChanged); }

void WorkspaceViewModel::setTree(const CatalogTree& tree) { assign(this, m_tree, tree, &WorkspaceViewModel::treeChanged); }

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
    Q_EMIT toastChanged();
    Q_EMIT changed();
    m_toastWork = m_timers->singleShot(toastDuration, [this] {
        m_toastWork.reset();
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
}

bool WorkspaceViewModel::isSearching() const
{
    // Blanks only: line breaks are not trimmed.
    qsizetype start = 0;
    qsizetype end = m_query.size();
    auto blank = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') &&
                                      c != QChar(0x2028) && c != QChar(0x2029) && c != QChar(0x0B) &&
                                      c != QChar(0x0C) && c != QChar(0x85); };
    while (start < end && blank(m_query[start]))
        ++start;
    while (end > start && blank(m_query[end - 1]))
        --end;
    return end > start;
}

void WorkspaceViewModel::showScope(const NoteScope& scope)
{
    if (scope == m_store.activeScope())
        return;
    m_store.setActiveScope(scope);
    setSelection({});
    setAnchor(std::nullopt);
    setEditingID(std::nullopt);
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
