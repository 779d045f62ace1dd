#pragma once

// The notch overlay's one observable state object: what it shows (readings,
// sessions, the moment, the shelf), the overlay's own state (expanded,
// pinned, docked, hovered ring, the current drag) and the screen facts the
// layout depends on. Everything derived from these (thread lists, card
// metrics, the along-edge and across-edge geometry) is computed on every
// read, never stored, so it follows every change at once.

#include "ui/NotchEdge.h"
#include "ui/NotchLayout.h"
#include "notch/NotchMoment.h"
#include "usage/AgentSession.h"
#include "usage/UsageModel.h"
#include "usage/UsageState.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <optional>

class NotchViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ProviderSnapshot> snapshots READ snapshots WRITE setSnapshots NOTIFY snapshotsChanged)
    Q_PROPERTY(SessionMap sessions READ sessions WRITE setSessions NOTIFY sessionsChanged)
    Q_PROPERTY(std::optional<int> hoveredIndex READ hoveredIndex WRITE setHoveredIndex NOTIFY hoveredIndexChanged)
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY nowChanged)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setIsExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(bool isPinned READ isPinned WRITE setIsPinned NOTIFY isPinnedChanged)
    Q_PROPERTY(bool isAlwaysOn READ isAlwaysOn WRITE setIsAlwaysOn NOTIFY isAlwaysOnChanged)
    Q_PROPERTY(bool isDocked READ isDocked WRITE setIsDocked NOTIFY isDockedChanged)
    Q_PROPERTY(bool isDragging READ isDragging WRITE setIsDragging NOTIFY isDraggingChanged)
    Q_PROPERTY(std::optional<int> dropTargetIndex READ dropTargetIndex WRITE setDropTargetIndex NOTIFY dropTargetIndexChanged)
    Q_PROPERTY(std::optional<QString> dropDestination READ dropDestination WRITE setDropDestination NOTIFY dropDestinationChanged)
    Q_PROPERTY(QList<DropRow> dropRows READ dropRows WRITE setDropRows NOTIFY dropRowsChanged)
    Q_PROPERTY(std::optional<int> dropRowIndex READ dropRowIndex WRITE setDropRowIndex NOTIFY dropRowIndexChanged)
    Q_PROPERTY(QSet<QString> refreshing READ refreshing WRITE setRefreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool isHoveringSettings READ isHoveringSettings WRITE setIsHoveringSettings NOTIFY isHoveringSettingsChanged)
    Q_PROPERTY(NotchEdge edge READ edge WRITE setEdge NOTIFY edgeChanged)
    Q_PROPERTY(std::optional<NotchMoment> moment READ moment WRITE setMoment NOTIFY momentChanged)
    Q_PROPERTY(std::optional<HardwareNotch> hardwareNotch READ hardwareNotch WRITE setHardwareNotch NOTIFY hardwareNotchChanged)
    Q_PROPERTY(QSizeF screenSize READ screenSize WRITE setScreenSize NOTIFY screenSizeChanged)
    Q_PROPERTY(QSizeF screenUsableSize READ screenUsableSize WRITE setScreenUsableSize NOTIFY screenUsableSizeChanged)
    Q_PROPERTY(bool isHoveringShelf READ isHoveringShelf WRITE setIsHoveringShelf NOTIFY isHoveringShelfChanged)
    Q_PROPERTY(bool isDragOverShelf READ isDragOverShelf WRITE setIsDragOverShelf NOTIFY isDragOverShelfChanged)
    Q_PROPERTY(QStringList shelfItems READ shelfItems WRITE setShelfItems NOTIFY shelfItemsChanged)
    Q_PROPERTY(bool showsNotes READ showsNotes WRITE setShowsNotes NOTIFY showsNotesChanged)
    Q_PROPERTY(ThreadNameMap threadNames READ threadNames WRITE setThreadNames NOTIFY threadNamesChanged)
public:
    // A live session offered as a drop target under a ring.
    struct DropRow {
        QString id;
        QString name;
        QString detail;
        AgentSession session;
        bool operator==(const DropRow&) const = default;
    };

    using WorkingThread = ::WorkingThread;

    explicit NotchViewModel(const QDateTime& now, QObject* parent = nullptr);

    // Shows what the shared usage state holds (readings, refreshing, sessions, thread
    // names): takes its values now and follows every change.
    void follow(const UsageState& usage);

    // Published values. Every setter notifies, equal value or not; writers
    // that must not cause redraws compare first.
#define TV_NOTCH_VALUE(Type, name, Name)                                                                               \
    const Type& name() const { return m_##name; }                                                                      \
    void set##Name(const Type& value)                                                                                  \
    {                                                                                                                  \
        m_##name = value;                                                                                              \
        Q_EMIT name##Changed();                                                                                        \
        Q_EMIT changed();                                                                                              \
    }
    TV_NOTCH_VALUE(QList<ProviderSnapshot>, snapshots, Snapshots)
    TV_NOTCH_VALUE(SessionMap, sessions, Sessions)
    TV_NOTCH_VALUE(std::optional<int>, hoveredIndex, HoveredIndex)
    TV_NOTCH_VALUE(QDateTime, now, Now)
    TV_NOTCH_VALUE(bool, isExpanded, IsExpanded)
    TV_NOTCH_VALUE(bool, isPinned, IsPinned)
    TV_NOTCH_VALUE(bool, isAlwaysOn, IsAlwaysOn)
    TV_NOTCH_VALUE(bool, isDocked, IsDocked)
    TV_NOTCH_VALUE(bool, isDragging, IsDragging)
    TV_NOTCH_VALUE(std::optional<int>, dropTargetIndex, DropTargetIndex)
    TV_NOTCH_VALUE(std::optional<QString>, dropDestination, DropDestination)
    TV_NOTCH_VALUE(QList<DropRow>, dropRows, DropRows)
    TV_NOTCH_VALUE(std::optional<int>, dropRowIndex, DropRowIndex)
    TV_NOTCH_VALUE(QSet<QString>, refreshing, Refreshing)
    TV_NOTCH_VALUE(bool, isHoveringSettings, IsHoveringSettings)
    TV_NOTCH_VALUE(NotchEdge, edge, Edge)
    TV_NOTCH_VALUE(std::optional<NotchMoment>, moment, Moment)
    TV_NOTCH_VALUE(std::optional<HardwareNotch>, hardwareNotch, HardwareNotch)
    TV_NOTCH_VALUE(QSizeF, screenSize, ScreenSize)
    TV_NOTCH_VALUE(QSizeF, screenUsableSize, ScreenUsableSize)
    TV_NOTCH_VALUE(bool, isHoveringShelf, IsHoveringShelf)
    TV_NOTCH_VALUE(bool, isDragOverShelf, IsDragOverShelf)
    TV_NOTCH_VALUE(QStringList, shelfItems, ShelfItems)
    TV_NOTCH_VALUE(bool, showsNotes, ShowsNotes)
    TV_NOTCH_VALUE(ThreadNameMap, threadNames, ThreadNames)
#undef TV_NOTCH_VALUE

    // State queries.
    bool keepsOpen() const { return m_isPinned || m_isAlwaysOn || m_isDocked || m_isDragging; }
    bool isShelfOpen() const { return m_isExpanded && !m_moment && (m_isHoveringShelf || m_isDragOverShelf); }
    bool isDropTarget(int index) const { return m_isDragging && m_dropTargetIndex == index; }
    std::optional<ProviderSnapshot> hoveredSnapshot() const;

    // Threads and rows.
    QList<WorkingThread> workingThreads(const QString& providerID) const;
    QList<DropRow> makeDropRows(const QString& providerID) const;
    DropRow makeDropRow(const AgentSession& session) const;

    // Cards.
    int cardRowCount(int index) const;
    NotchLayout::CardMetrics cardMetrics(int index) const;

    // The strip, along the edge (from the strip's start) and in depth.
    double endRoom() const;
    double stripInset(int count) const;
    double stripLength(int count) const;
    double stripLength() const { return stripLength(int(m_snapshots.size())); }
    double ringCenter(int index) const;
    double cardBase() const;

    // The notch shape.
    double notchLength() const;
    double notchDepth() const;
    double momentLength() const;
    double momentDepth() const;
    double momentMaxWidth() const;

    // Settings orb and shelf badge.
    double badgeArcRadius() const;
    QSizeF orbArcOffset() const;
    QSizeF shelfArcOffset() const;
    double orbAlongOffset() const;
    double shelfAlongOffset() const;
    double badgeInset() const;
    // Points (x = along, y = depth) within 30.4k of which a badge counts as hit.
    QList<QPointF> orbHitPoints() const;
    QList<QPointF> shelfHitPoints() const;

    QSizeF panelSize(int count) const;
    QSizeF panelSize() const { return panelSize(int(m_snapshots.size())); }
    // The notch is drawn smaller, evenly, when its panel is longer than the screen's usable
    // length along its edge (many rings on a small screen), so all of it stays on the
    // screen; 1 otherwise. Panel coordinates stay those of the full size: the window and
    // the pointer are scaled between them.
    double displayScale(int count) const;
    double displayScale() const { return displayScale(int(m_snapshots.size())); }
    // The room at each end of the panel, along the edge, that nothing ever draws in: the
    // card margin beyond what a card on an end ring needs.
    double emptyEndRoom(int count) const;
    // Cards are drawn at the notch's scale, but never below the one that keeps their detail
    // text readable while the screen has room for them: many rings shrink the strip, not the
    // cards. cardZoom is how much larger than the strip a card is drawn (1 or more).
    double cardScale(int count) const;
    double cardScale() const { return cardScale(int(m_snapshots.size())); }
    double cardZoom(int count) const { return cardScale(count) / displayScale(count); }
    double cardZoom() const { return cardZoom(int(m_snapshots.size())); }
    // How far along the edge a card body of `length` (as drawn, in panel units) whose tail
    // points at `along` (from the strip's start) slides to stay within the shown panel; 0 when
    // it fits centred on its ring.
    double cardShift(double along, double length) const;

Q_SIGNALS:
    // After any published value was assigned.
    void changed();
    void snapshotsChanged();
    void sessionsChanged();
    void hoveredIndexChanged();
    void nowChanged();
    void isExpandedChanged();
    void isPinnedChanged();
    void isAlwaysOnChanged();
    void isDockedChanged();
    void isDraggingChanged();
    void dropTargetIndexChanged();
    void dropDestinationChanged();
    void dropRowsChanged();
    void dropRowIndexChanged();
    void refreshingChanged();
    void isHoveringSettingsChanged();
    void edgeChanged();
    void momentChanged();
    void hardwareNotchChanged();
    void screenSizeChanged();
    void screenUsableSizeChanged();
    void isHoveringShelfChanged();
    void isDragOverShelfChanged();
    void shelfItemsChanged();
    void showsNotesChanged();
    void threadNamesChanged();

private:
    // The moment's view at the widest the panel allows, and whether it needs more room than a plain one.
    QSizeF momentFit() const;
    bool momentNeedsRoom() const;
    double cells(int count) const;
    double notchHeightOrZero() const { return m_hardwareNotch ? m_hardwareNotch->height : 0; }
    double badgeDiagonal() const;
    QList<QPointF> hitPoints(double along, QSizeF arcOffset) const;

    QList<ProviderSnapshot> m_snapshots;
    SessionMap m_sessions;
    std::optional<int> m_hoveredIndex;
    QDateTime m_now;
    bool m_isExpanded = false;
    bool m_isPinned = false;
    bool m_isAlwaysOn = false;
    bool m_isDocked = false;
    bool m_isDragging = false;
    std::optional<int> m_dropTargetIndex;
    std::optional<QString> m_dropDestination;
    QList<DropRow> m_dropRows;
    std::optional<int> m_dropRowIndex;
    QSet<QString> m_refreshing;
    bool m_isHoveringSettings = false;
    NotchEdge m_edge = NotchEdge::Right;
    std::optional<NotchMoment> m_moment;
    std::optional<HardwareNotch> m_hardwareNotch;
    QSizeF m_screenSize{0, 0};
    QSizeF m_screenUsableSize{0, 0};
    // The panel's length along the edge.
    double panelLength(int count) const;
    // A moment's length along the edge by its content alone, whatever the strip's.
    double momentOwnLength() const;
    bool m_isHoveringShelf = false;
    bool m_isDragOverShelf = false;
    QStringList m_shelfItems;
    bool m_showsNotes = true;
    ThreadNameMap m_threadNames;
};
