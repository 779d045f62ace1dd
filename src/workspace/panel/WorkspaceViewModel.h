#pragma once

// The one model behind the notes workspace panel. It sits between the notes store, the
// composer draft and the attachment folder on one side and the panel's views, window
// controller and keyboard map on the other: it holds the panel's own state (search text,
// selection, inline edit, focus, toast, import flag), the agent-side lists the application
// pushes in (apps, the project tree, send destinations), derives what the panel shows
// (the notes of the scope, the browse list, titled sections), and runs the panel's
// commands through the store's single commit point.
//
// GUI thread only. The scope lives in the store; the model keeps none of its own. Every
// change of the store or the draft, and of the model's own state, is announced by
// changed() (and by the property's own signal), so views can redraw from the derived
// members, none of which is cached.

#include "catalog/CatalogTree.h"
#include "input/NoteSound.h"
#include "input/SendCoordinator.h"
#include "platform/Pasteboard.h"
#include "shelf/DroppedPayload.h"
#include "usage/UsageModel.h"
#include "workspace/store/AttachmentStore.h"
#include "workspace/store/DraftStore.h"
#include "workspace/store/NoteCommands.h"
#include "workspace/store/WorkspaceStore.h"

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

class WorkspaceViewModel final : public QObject {
    Q_OBJECT

public:
    enum class Focus { composer, search, list };
    enum class CaptureStatus { off, needsPermission, ready };

    // One agent app of the browse list and of the shelf; its id is the provider id.
    struct AppEntry {
        QString id;
        QString name;
        ProviderGlyph glyph = ProviderGlyph::Claude;
        friend bool operator==(const AppEntry&, const AppEntry&) = default;
    };

    // What the browse list shows for the scope.
    struct BrowseLevel {
        enum class Kind { apps, projects, threads, notes };
        Kind kind = Kind::notes;
        QList<AppEntry> apps;
        QList<ProjectEntry> projects;
        QList<ThreadEntry> threads;
        friend bool operator==(const BrowseLevel&, const BrowseLevel&) = default;
    };

    // A group of visible notes; untitled outside a search above the thread level.
    struct Section {
        std::optional<QString> title;
        NoteList notes;
        friend bool operator==(const Section&, const Section&) = default;
    };

    static constexpr std::chrono::milliseconds toastDuration{1400};

    // services gives the clock and the toast timers. Without an attachment store the
    // model makes one on the "Attachments" folder inside the store's root.
    WorkspaceViewModel(WorkspaceStore& store, DraftStore& draft, const platform::Services& services,
                       std::shared_ptr<AttachmentStore> attachments = {}, QObject* parent = nullptr);
    ~WorkspaceViewModel() override;

    // The time on the clock the model was given; the panel's views show ages against it.
    QDateTime now() const;

    WorkspaceStore& store() const { return m_store; }
    DraftStore& draft() const { return m_draft; }
    AttachmentStore& attachments() const { return *m_attachments; }

    // --- Panel state -------------------------------------------------------------------
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const NoteSelection& selection() const { return m_selection; }
    void setSelection(const NoteSelection& selection);
    const std::optional<QUuid>& anchor() const { return m_anchor; }
    void setAnchor(const std::optional<QUuid>& anchor);
    const std::optional<QUuid>& editingID() const { return m_editingID; }
    void setEditingID(const std::optional<QUuid>& id);
    const QSet<QUuid>& expanded() const { return m_expanded; }
    Focus focus() const { return m_focus; }
    void setFocus(Focus focus);
    const std::optional<QString>& toast() const { return m_toast; }
    bool isImporting() const { return m_isImporting; }

    // --- Filled by the application and the window controller ----------------------------
    // The app that was in front when the panel was last shown; typed notes name it.
    std::optional<CaptureMetadata> typedSource;
    // Copying marks the copied notes done.
    bool marksDoneOnCopy = false;
    // Played when a typed note is added.
    input::NoteSound newNoteSound = input::NoteSound::none;
    QHash<QString, ProviderGlyph> providerGlyphs;

    CaptureStatus captureStatus() const { return m_captureStatus; }
    void setCaptureStatus(CaptureStatus status);
    const QList<AppEntry>& apps() const { return m_apps; }
    void setApps(const QList<AppEntry>& apps);
    const CatalogTree& tree() const { return m_tree; }
    void setTree(const CatalogTree& tree);

    // The agents the selected notes' text can be sent to, and the one used last.
    const QList<input::SendDestination>& destinations() const { return m_destinations; }
    void setDestinations(const QList<input::SendDestination>& destinations);
    const std::optional<QString>& lastDestinationID() const { return m_lastDestinationID; }
    // Hands the destination and the text to the send coordinator.
    std::function<void(const input::SendDestination&, const QString&)> onSend;

    std::function<void()> onRequestPermission;
    std::function<void()> onShowWelcome;
    std::function<void(const AgentSession&)> onOpenSession;
    // Hides the panel (the window controller's hide).
    std::function<void()> onClose;

    // --- Derived state ----------------------------------------------------------------
    // The first of the store's and the draft's load errors, then their save errors.
    std::optional<QString> errorText() const;
    // The error banner's "Retry": reloads what failed to load, else flushes.
    void retry();
    // The query, trimmed of blanks (not line breaks), is not empty.
    bool isSearching() const;
    // Makes scope the store's active scope; a different scope clears the selection, the
    // anchor and the inline edit.
    void showScope(const NoteScope& scope);
    NoteList visibleNotes() const;
    BrowseLevel browseTree() const;
    QList<Section> sections() const;
    // Notes of the scope that are not section markers.
    int noteCount(const NoteScope& scope) const;
    NoteScope projectScope(const ProjectEntry& project) const;
    NoteScope threadScope(const ThreadEntry& thread) const;
    std::optional<Note> activeSection() const;
    bool hasDoneNotes() const;
    // The selected notes of the document, without markers and ids that are gone.
    NoteSelection resolvedSelection() const;
    std::optional<qsizetype> visibleIndex(const QUuid& id) const;

    // --- Selection, editing and note commands -----------------------------------------
    void select(const QUuid& id, bool extend, bool toggle);
    void moveSelection(bool down, bool extend);
    void selectAll();
    void beginEditing(const QUuid& id);
    // Blank text deletes the note.
    void commitEdit(const QUuid& id, const QString& text);
    void toggleDone();
    void moveSelectedNotes(bool up);
    void mergeSelection();
    void deleteSelection();
    void clearDone();
    void addSection(const QString& title);
    // Ends the edit, else clears the search, else the selection, else closes the panel.
    void handleEscape();
    void toggleExpanded(const QUuid& id);
    // Whether the composer's Return adds a note: no import runs, the draft is not empty,
    // and neither store failed to load. Changes nothing.
    bool submit() const;
    // The draft becomes a note in the active scope, written at once; the draft is
    // emptied only once the note is on disk.
    void addTypedNote();
    // Shows text for 1.4 s, replacing the toast shown.
    void showToast(const QString& text);

    // --- Attachments and drops ----------------------------------------------------------
    // The one selected note (not a marker) that attachments go to; none: the draft.
    std::optional<QUuid> attachmentTarget() const;
    int existingAttachmentCount() const;
    // The toast for rejected imports, named by the first reason.
    static QString attachmentErrorText(AttachmentImportError reason, int count);
    // Copies files, one after another off the GUI thread, onto the attachment target.
    // The source URLs that became attachments; empty while another import runs, when
    // a store failed to load, or when the note could not take them.
    QCoro::Task<QList<QUrl>> attachFiles(QList<QUrl> urls);
    // From a note, or from the draft without a note. The file stays until the clean-up.
    void removeAttachment(const QUuid& id, const std::optional<QUuid>& noteID);
    // Files a drop on the panel: text as a new note (blank text adds nothing), files onto
    // the one selected note, else as a new note in the scope. The dropped file URLs that
    // became attachments.
    QCoro::Task<QList<QUrl>> importDropped(DroppedPayload payload);
    // Deletes attachment folders that neither the document, its backups nor the draft
    // name; nothing while an import runs, a drop is pending, or anything is unsaved.
    void cleanUpAttachments();
    // The files of these notes' attachments that exist, in document order.
    QList<QUrl> attachmentURLs(const NoteSelection& ids) const;

    // An image on the pasteboard becomes an attachment of the target, converted off the
    // GUI thread. False when there is no image (the caller pastes normally); true when
    // the paste was taken, refused with a toast, or swallowed while an import runs.
    bool pasteFromPasteboard(platform::Pasteboard& pasteboard);
    // The same from the system clipboard.
    bool pasteFromClipboard() { return m_pasteboard && pasteFromPasteboard(*m_pasteboard); }

    // --- Copy and send ------------------------------------------------------------------
    // The selected notes' text (plain, or as a list) and their files onto the clipboard;
    // marks them done when marksDoneOnCopy.
    void copySelection(bool asList);
    // Only the files of the selected notes.
    void copyFiles();
    // What copying writes: the text, the files as URLs, and a single image file's image.
    static QList<platform::Pasteboard::Representation> pasteboardObjects(const QString& text, const QList<QUrl>& urls);
    // The text a send would deliver; none without selected notes (the draft never sends).
    std::optional<QString> sendText() const;
    void sendTo(const input::SendDestination& destination);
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
    void captureStatusChanged();
    void appsChanged();
    void treeChanged();
    void destinationsChanged();
    void lastDestinationIDChanged();

private:
    struct ImportBatch {
        QList<NoteAttachment> accepted;
        QList<QUrl> acceptedURLs;
        QList<AttachmentImportError> rejected;
    };
    QCoro::Task<> finishPaste(QByteArray data, std::optional<QUuid> target, int count);
    QCoro::Task<ImportBatch> importBatch(QList<QUrl> urls, int count);
    QList<QUrl> applyAttachments(const std::optional<QUuid>& target, const ImportBatch& batch);
    QList<QUrl> applyDroppedFiles(const NoteScope& scope, const ImportBatch& batch);
    bool addToNote(const QUuid& noteID, const QList<NoteAttachment>& attachments);
    // The import's records are stored or given up: a clean-up may judge them now.
    void settle(const QList<NoteAttachment>& attachments);

    enum class Level { apps, provider, project, thread };
    Level level() const;
    NoteList notesOfCurrentLevel() const;
    QString projectDisplayName(const Note& note) const;
    bool hasNote(const QUuid& id) const;
    bool eitherStoreFailedToLoad() const;
    void setImporting(bool importing);
    void playNewNoteSound();

    WorkspaceStore& m_store;
    DraftStore& m_draft;
    std::shared_ptr<AttachmentStore> m_attachments;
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
    std::optional<QString> m_toast;
    std::unique_ptr<platform::TimerHandle> m_toastWork;
    bool m_isImporting = false;
    CaptureStatus m_captureStatus = CaptureStatus::off;
    QList<AppEntry> m_apps;
    CatalogTree m_tree;
    QList<input::SendDestination> m_destinations;
    std::optional<QString> m_lastDestinationID;
};
