#pragma once

// The one model behind the notes workspace panel. It sits between the notes store, the
// composer draft and the attachment folder on one side and the panel's views, window
// controller and keyboard map on the other: it holds the panel's own state (search text,
// selection, inline edit, focus, toast, import flag) and runs the panel's commands on
// notes through the store's single commit point. The rest it forwards to its parts: what
// the panel lists (WorkspaceBrowseList, with the apps and the project tree the
// application pushes in), files (WorkspaceAttachmentList), pasted images
// (WorkspacePasteHandler), and copying and sending (WorkspaceSendModel, with the send
// destinations).
//
// GUI thread only. The scope lives in the store; the model keeps none of its own. Every
// change of the store or the draft, and of the model's own state, is announced by
// changed() (and by the property's own signal), so views can redraw from the derived
// members, none of which is cached.

#include "input/NoteSound.h"
#include "capture/SendCoordinator.h"
#include "platform/Pasteboard.h"
#include "shelfstore/DroppedPayload.h"
#include "workspace/WorkspaceAttachmentList.h"
#include "workspace/WorkspaceBrowseList.h"
#include "workspace/WorkspacePanelHost.h"
#include "workspace/WorkspacePasteHandler.h"
#include "workspace/WorkspaceSendModel.h"
#include "notes/DraftStore.h"
#include "notes/WorkspaceStore.h"

#include <QCoroTask>
#include <QHash>
#include <QUrl>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class TimerHandle;
class Sounds;
class TimerSource;
struct Services;
} // namespace platform

class WorkspaceViewModel final : public QObject, private WorkspacePanelHost {
    Q_OBJECT

public:
    // controls: a button of the panel has the keyboard (a crumb, the options, a send-to
    // destination, attach); the panel's Ctrl keys work there as in the composer.
    enum class Focus { composer, search, list, controls };
    enum class CaptureStatus { off, needsPermission, ready };

    using AppEntry = WorkspaceBrowseList::AppEntry;
    using BrowseLevel = WorkspaceBrowseList::BrowseLevel;
    using Section = WorkspaceBrowseList::Section;

    static constexpr std::chrono::milliseconds toastDuration{1400};

    // services gives the clock and the toast timers. Without an attachment store the
    // model makes one on the "Attachments" folder inside the store's root.
    WorkspaceViewModel(WorkspaceStore& store, DraftStore& draft, const platform::Services& services,
                       std::shared_ptr<AttachmentStore> attachments = {}, QObject* parent = nullptr);
    ~WorkspaceViewModel() override;

    // The time on the clock the model was given; the panel's views show ages against it.
    QDateTime now() const override;

    WorkspaceStore& store() const { return m_store; }
    DraftStore& draft() const { return m_draft; }
    AttachmentStore& attachments() const { return m_attachmentList->attachments(); }

    // --- Panel state -------------------------------------------------------------------
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const NoteSelection& selection() const override { return m_selection; }
    void setSelection(const NoteSelection& selection);
    const std::optional<QUuid>& anchor() const { return m_anchor; }
    void setAnchor(const std::optional<QUuid>& anchor);
    const std::optional<QUuid>& editingID() const { return m_editingID; }
    // Ending an edit (or moving it to another note) lets its kept text go.
    void setEditingID(const std::optional<QUuid>& id);
    const QSet<QUuid>& expanded() const { return m_expanded; }
    Focus focus() const { return m_focus; }
    void setFocus(Focus focus);
    const std::optional<QString>& toast() const { return m_toast; }
    bool isImporting() const override { return m_isImporting; }

    // --- Filled by the application and the window controller ----------------------------
    // The app that was in front when the panel was last shown; typed notes name it.
    std::optional<CaptureMetadata> typedSource;
    // Copying marks the copied notes done.
    bool marksDoneOnCopy = false;
    // Played when a typed note is added.
    input::NoteSound newNoteSound = input::NoteSound::none;
    QHash<QString, ProviderGlyph> providerGlyphs;

    CaptureStatus captureStatus() const { return m_captureStatus; }
    const QList<AppEntry>& apps() const { return m_browse.apps(); }
    void setApps(const QList<AppEntry>& apps);
    const CatalogTree& tree() const { return m_browse.tree(); }
    void setTree(const CatalogTree& tree);

    // The agents the selected notes' text can be sent to, and the one used last.
    const QList<capture::SendDestination>& destinations() const { return m_send->destinations(); }
    void setDestinations(const QList<capture::SendDestination>& destinations) { m_send->setDestinations(destinations); }
    const std::optional<QString>& lastDestinationID() const { return m_send->lastDestinationID(); }
    // Hands the destination and the text to the send coordinator.
    std::function<void(const capture::SendDestination&, const QString&)> onSend;

    std::function<void()> onRequestPermission;
    std::function<void()> onShowWelcome;
    std::function<void(const AgentSession&)> onOpenSession;
    // Hides the panel (the window controller's hide).
    std::function<void()> onClose;

    // Counts the changes announced by changed() other than those of the draft's text,
    // which only the composer shows: while it stays, the rest of the panel need not be
    // drawn again (a keystroke leaves the notes list alone).
    quint64 contentRevision() const { return m_contentRevision; }
    // Counts the changes that can change which rows the notes list holds: all but the
    // draft's text, the selection, the anchor, the note being edited, the focus, the
    // toast and the send destinations. While it stays, the list restyles the rows it has.
    quint64 listRevision() const { return m_listRevision; }

    // --- Derived state ----------------------------------------------------------------
    // The first of the store's and the draft's load errors, then their save errors.
    std::optional<QString> errorText() const;
    // The error banner's "Retry": reloads what failed to load, else flushes.
    void retry();
    // The query, trimmed of blanks (not line breaks), is not empty.
    bool isSearching() const { return WorkspaceBrowseList::isSearching(m_query); }
    // Makes scope the store's active scope. However the scope changes (here, or by a send,
    // a capture or a drop moving it), the inline edit ends and the selection, the anchor
    // and the scroll place become those the person left in the new scope, kept to the
    // notes it shows, or none when they were never there.
    void showScope(const NoteScope& scope);
    // The list's scroll place in the scope shown, kept for when the person comes back;
    // none while the list has not shown this scope since it was entered afresh.
    std::optional<int> scrollPlace() const { return m_place.scroll; }
    void setScrollPlace(int value) { m_place.scroll = value; }
    NoteList visibleNotes() const { return m_browse.visibleNotes(m_query); }
    qsizetype matchesOutsideScope() const { return m_browse.matchesOutsideScope(m_query); }
    BrowseLevel browseTree() const { return m_browse.browseTree(); }
    QList<Section> sections() const { return m_browse.sections(m_query); }
    // Notes of the scope that are not section markers.
    int noteCount(const NoteScope& scope) const { return m_browse.noteCount(scope); }
    NoteScope projectScope(const ProjectEntry& project) const { return m_browse.projectScope(project); }
    NoteScope threadScope(const ThreadEntry& thread) const { return m_browse.threadScope(thread); }
    std::optional<Note> activeSection() const { return m_browse.activeSection(); }
    bool hasDoneNotes() const { return m_browse.hasDoneNotes(); }
    // The selected notes of the document, without markers and ids that are gone.
    NoteSelection resolvedSelection() const;
    // Of those, the ones the list shows: what a send acts on.
    NoteSelection shownSelection() const;
    std::optional<qsizetype> visibleIndex(const QUuid& id) const { return m_browse.visibleIndex(id, m_query); }

    // --- Selection, editing and note commands -----------------------------------------
    void select(const QUuid& id, bool extend, bool toggle);
    void moveSelection(bool down, bool extend);
    void selectAll();
    void beginEditing(const QUuid& id);
    // What the note's editor shows when it opens: the text kept of an edit of that note that
    // was under way (typed before a crash), else the note's own.
    QString editText(const QUuid& id) const;
    // The note's editor as typed: kept in the draft store, so that a crash loses at most the
    // last moments of it.
    void setEditText(const QUuid& id, const QString& text);
    // An edit kept from the last run (the app ended while it was typed) comes back as an edit
    // of its note, in the note's scope, when the panel shows; the text of a note that is gone
    // goes to the composer.
    void resumeKeptEdit();
    // Blank text deletes the note. The kept edit goes once the note is on disk.
    void commitEdit(const QUuid& id, const QString& text);
    void toggleDone();
    void moveSelectedNotes(bool up);
    void mergeSelection();
    void deleteSelection();
    void clearDone();
    void addSection(const QString& title);
    // Ends the edit, else clears the search, else the selection, else closes the panel.
    void handleEscape();
    // Empties the search and keeps the selection: when the note at the keyboard anchor is
    // then out of sight (it lives deeper than the level shown), its own scope is shown.
    void clearSearch();
    void toggleExpanded(const QUuid& id);
    // Whether the composer's Return adds a note: no import runs, the draft is not empty,
    // and neither store failed to load. Changes nothing.
    bool submit() const;
    // The draft becomes a note in the active scope, written at once; the draft is
    // emptied only once the note is on disk.
    void addTypedNote();
    // Shows text for 1.4 s, replacing the toast shown.
    void showToast(const QString& text) override;

    // --- Attachments and drops (the attachment list) ------------------------------------
    std::optional<QUuid> attachmentTarget() const { return m_attachmentList->attachmentTarget(); }
    int existingAttachmentCount() const { return m_attachmentList->existingAttachmentCount(); }
    static QString attachmentErrorText(AttachmentImportError reason, int count)
    {
        return WorkspaceAttachmentList::attachmentErrorText(reason, count);
    }
    QCoro::Task<QList<QUrl>> attachFiles(QList<QUrl> urls) { return m_attachmentList->attachFiles(std::move(urls)); }
    void removeAttachment(const QUuid& id, const std::optional<QUuid>& noteID)
    {
        m_attachmentList->removeAttachment(id, noteID);
    }
    // Files a drop on the panel (see the attachment list); the dropped files that became
    // attachments of a note are handed to onDroppedFilesImported.
    QCoro::Task<QList<QUrl>> importDropped(DroppedPayload payload);
    void cleanUpAttachments() { m_attachmentList->cleanUpAttachments(isDropPending && isDropPending()); }
    QList<QUrl> attachmentURLs(const NoteSelection& ids) const { return m_attachmentList->attachmentURLs(ids); }

    // An image on the pasteboard becomes an attachment of the target (the paste handling).
    bool pasteFromPasteboard(platform::Pasteboard& pasteboard) { return m_paste->pasteFromPasteboard(pasteboard); }
    // The same from the system clipboard.
    bool pasteFromClipboard() { return m_pasteboard && pasteFromPasteboard(*m_pasteboard); }

    // --- Copy and send (the send model) -------------------------------------------------
    // The selected notes' text (plain, or as a list) and their files onto the clipboard;
    // marks them done when marksDoneOnCopy.
    void copySelection(bool asList) { m_send->copyNotes(resolvedSelection(), asList, marksDoneOnCopy); }
    // Only the files of the selected notes (markers are walked too; they carry none).
    void copyFiles() { m_send->copyFiles(m_selection); }
    static QList<platform::Pasteboard::Representation> pasteboardObjects(const QString& text, const QList<QUrl>& urls)
    {
        return WorkspaceSendModel::pasteboardObjects(text, urls);
    }
    // The text a send would deliver: that of the selected notes the list shows; none
    // without any (the draft never sends, nor do selected notes out of sight).
    std::optional<QString> sendText() const { return m_send->sendText(shownSelection()); }
    void sendTo(const capture::SendDestination& destination);
    // To the destination used last, else the first; nothing without destinations.
    void send();

    // Whether a drop on the panel is still being read or handled (the drop target's count).
    std::function<bool()> isDropPending;
    // Dropped files that became attachments of a note: the shelf lets its items go.
    std::function<void(const QList<QUrl>&)> onDroppedFilesImported;

Q_SIGNALS:
    // Any change of the model, the notes store or the draft.
    void changed();
    void queryChanged();
    void selectionChanged();
    void anchorChanged();
    void editingIDChanged();
    void expandedChanged();
    void focusChanged();
    void toastChanged();
    void isImportingChanged();
    void appsChanged();
    void treeChanged();
    void destinationsChanged();
    void lastDestinationIDChanged();

private:
    bool hasNote(const QUuid& id) const override;
    bool eitherStoreFailedToLoad() const override;
    void selectOnly(const QUuid& id) override;
    void setImporting(bool importing) override;
    void playNewNoteSound();
    // The store's scope changed: keeps the place in the scope left, takes up the one in the
    // scope entered.
    void scopeChanged();

    WorkspaceStore& m_store;
    DraftStore& m_draft;
    std::shared_ptr<platform::Clock> m_clock;
    std::shared_ptr<platform::TimerSource> m_timers;
    std::shared_ptr<platform::Pasteboard> m_pasteboard;
    std::shared_ptr<platform::Sounds> m_sounds;

    QString m_query;
    NoteSelection m_selection;
    std::optional<QUuid> m_anchor;
    std::optional<QUuid> m_editingID;
    QSet<QUuid> m_expanded;
    Focus m_focus = Focus::composer;
    // Where the person was in a scope: its selection, keyboard anchor and scroll place.
    struct Place {
        NoteSelection selection;
        std::optional<QUuid> anchor;
        std::optional<int> scroll;
    };
    // The scope the selection and m_place belong to, and the places in the scopes left.
    NoteScope m_shownScope;
    Place m_place;
    QHash<NoteScope, Place> m_places;
    std::optional<QString> m_toast;
    std::unique_ptr<platform::TimerHandle> m_toastWork;
    bool m_isImporting = false;
    quint64 m_contentRevision = 0;
    bool m_draftTextChanging = false;
    quint64 m_listRevision = 0;
    bool m_rowStateChanging = false;
    // While it lives, changed() announces a change of the rows' state only.
    struct RowStateChange {
        explicit RowStateChange(WorkspaceViewModel& owner) : model(owner), before(owner.m_rowStateChanging)
        {
            owner.m_rowStateChanging = true;
        }
        ~RowStateChange() { model.m_rowStateChanging = before; }
        RowStateChange(const RowStateChange&) = delete;
        RowStateChange& operator=(const RowStateChange&) = delete;
        WorkspaceViewModel& model;
        bool before;
    };
    // Nothing reports capture here yet: the empty list offers typing only.
    CaptureStatus m_captureStatus = CaptureStatus::off;

    WorkspaceBrowseList m_browse;
    std::unique_ptr<WorkspaceAttachmentList> m_attachmentList;
    std::unique_ptr<WorkspacePasteHandler> m_paste;
    std::unique_ptr<WorkspaceSendModel> m_send;
};
