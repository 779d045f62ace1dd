#pragma once

// The scrolling list area of the workspace panel: search results, the browse list of
// agents, projects and conversations, a conversation's notes in sections, or an empty
// state that says what to do next; the toast floats over its bottom edge. Rows are kept
// by note id across refreshes, and the list scrolls to the keyboard anchor when it moves.
// Note rows are made only as they scroll into view: a refresh builds the rows that were
// built before (at least a screenful, and down to the anchor), the rest as the list is
// scrolled towards its end.
//
// From the keyboard the list is one stop of the panel. Above the notes it lists places
// (agents, projects, conversations): the arrows move between them, Return opens one and
// Backspace, Left or Alt+Up goes up a level. Among the notes the panel's keyboard map
// moves the cursor. A green ring shows where the keyboard is: on the place, on the note
// under the cursor (the grey of the selection stays the selection's), or around the
// whole list when it has the keyboard and no note is chosen.

#include "catalog/NoteScope.h"
#include "notes/NoteRecords.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>

#include <functional>
#include <optional>

class BrowseRow;
class PanelMotion;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QVBoxLayout;
class WorkspaceViewModel;
namespace platform {
class DesktopSettings;
}

class WorkspaceList : public QScrollArea {
    Q_OBJECT
public:
    enum class Content { sections, browse, empty };

    // now: the wall clock of ages and status rings; desktop: reduced motion, followed while shown.
    WorkspaceList(WorkspaceViewModel& model, std::function<QDateTime()> now, platform::DesktopSettings& desktop,
                  QWidget* parent = nullptr);

    // Follows the model: the content is built again when what it lists changed, else the
    // rows it has are restyled in place (selection, editing) and keep their places.
    void refresh();
    Content content() const { return m_content; }
    // The row showing a note; none when it is not shown or not built yet.
    QWidget* rowFor(const QUuid& id) const;
    // Note rows and section headers made so far, and those still to come.
    qsizetype builtItems() const { return m_built; }
    qsizetype pendingItems() const { return m_items.size() - m_built; }
    // Rows made in one go: the first screenful, and each step of a scroll towards the end.
    static constexpr qsizetype buildStep = 20;
    QLabel* toast() const { return m_toast; }
    // The strip at the bottom of the list the toast takes while it shows.
    int toastBand() const;
    // How far the toast is in: 0 gone (below the bottom edge, transparent), 1 shown.
    PanelMotion& toastMotion() const { return *m_toastMotion; }
    // The scroll to the keyboard anchor's row.
    PanelMotion& scrollMotion() const { return *m_scrollMotion; }
    QWidget* contentWidget() const { return m_inner; }

    // The places listed above the notes, top to bottom.
    QList<BrowseRow*> places() const;
    bool hasPlaces() const { return !places().isEmpty(); }
    enum class PlaceChoice { remembered, first, last };
    // Gives the keyboard to a place; false when there is none.
    bool focusPlace(PlaceChoice choice);
    // Where Tab lands in the list: the place last chosen when no note is, else the list
    // itself; none when the list has nothing to reach.
    QWidget* focusStop() const;
    // Gives the list the keyboard, on its focus stop.
    void takeFocus();
    // The ring that shows the keyboard in the list, and what it stands around (in the
    // list's coordinates); an empty rectangle when it is not shown.
    QRect focusMark() const;

    // The empty state's texts as shown.
    QString emptyTitle() const;
    QString emptyMessage() const;
    // The line that tells of matches outside the scope; none when there are none.
    QPushButton* outsideMatches() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void clear();
    // Builds the content again from the model.
    void rebuild();
    // The rows as they are, redrawn for the model's selection and editing.
    void restyle();
    void showToast();
    // Builds down to the anchor's row and scrolls to it when the anchor moved; a row in
    // view keeps its place.
    void followAnchor(bool glide);
    // Serves the layout requests of this turn now: every row has its height and place,
    // and the content its height, before anything is measured.
    void settleLayout();
    void addSections();
    void addBrowse();
    void addEmpty();
    // While searching in a scope: how many notes outside it match, as a button that
    // searches all notes.
    void addOutsideMatches();
    // Adds a widget made for this content at the end, shown, dropped by the next clear().
    void addShown(QWidget* widget, Qt::Alignment alignment = {});
    // Queue a row for each note; rows are made by build().
    void addNoteRows(const NoteList& notes);
    void addSectionHeader(const QString& title);
    // Makes the queued rows up to (not including) `end`.
    void build(qsizetype end);
    // Makes the next step of rows when the end of what is built comes near.
    void buildNearEnd();
    void makeNoteRow(const Note& note);
    void makeSectionHeader(const QString& title);
    // Scrolls as little as makes the whole row visible (its top, when it is taller than
    // the list), gliding there unless told not to.
    void scrollTo(QWidget* row, bool glide);
    // Scrolls to a place at once, building the rows down to it.
    void scrollToPlace(int value);
    void placeToast();
    // The place a row of the list stands for, as the keyboard moves through the places.
    bool placeKey(BrowseRow* row, const QKeyEvent& event);
    void placeFocused(BrowseRow* row);
    BrowseRow* rememberedPlace() const;
    // Shows the ring where the keyboard is.
    void placeFocusMarks();

    WorkspaceViewModel& m_model;
    std::function<QDateTime()> m_now;
    platform::DesktopSettings& m_desktop;
    QWidget* m_inner;
    QVBoxLayout* m_layout;
    QLabel* m_toast;
    QGraphicsOpacityEffect* m_toastOpacity;
    PanelMotion* m_toastMotion;
    PanelMotion* m_scrollMotion;
    Content m_content = Content::empty;
    QHash<QUuid, QPointer<QWidget>> m_rows;
    QHash<QUuid, QPointer<QWidget>> m_rowsBefore;
    QList<QPointer<QWidget>> m_transient;
    // The queued note rows and section headers (a header has no note), in order. A note
    // is named by its place in one of the lists the model gave (shared, never copied).
    struct Item {
        std::optional<QString> header;
        qsizetype list = -1;
        qsizetype index = -1;
    };
    const Note& noteOf(const Item& item) const { return m_lists[item.list][item.index]; }
    QList<Item> m_items;
    QList<NoteList> m_lists;
    qsizetype m_built = 0;
    std::optional<QUuid> m_lastAnchor;
    // The model's list revision the content was built for, and its query and scope.
    std::optional<quint64> m_builtRevision;
    QString m_builtQuery;
    bool m_rebuilding = false;
    NoteScope m_builtScope;
    QPointer<QPushButton> m_outsideMatches;
    QPointer<QPushButton> m_emptyButton;
    QList<QPointer<BrowseRow>> m_places;
    // The scope of the place the keyboard was on last, or of the scope just left: the
    // place that is or leads to it is the one the keyboard comes back to.
    std::optional<NoteScope> m_focusedPlace;
    QWidget* m_cursorMark = nullptr;
    QWidget* m_areaMark = nullptr;
    QPointer<QWidget> m_markedRow;
    QString m_emptyTitle;
    QString m_emptyMessage;
};
