#pragma once

// Drag and drop on the notch: the ring under a drag becomes the drop target and its card
// a drop card naming where the drop would be filed; on the next turn the provider's live
// sessions fan out as rows under it; the shelf badge takes drops for the shelf. Owned by
// the notch's window controller, which hands it the model, the panel's geometry and the
// app's drop callbacks. Points are in panel coordinates.
//
// Where no compositor runs, the window has the shape of what it paints, and a drag on its
// way from a ring to its card's rows crosses the gap between them outside the window: the
// drag leaves the notch there and comes back on the card. A drag that leaves while the
// pointer is on that way keeps its target and rows for as long as the pointer stays on it.

#include "notch/NotchPanelGeometry.h"
#include "usage/AgentSession.h"
#include "usage/UsageModel.h"

#include <QPointF>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class NotchViewModel;
class QMimeData;

namespace platform {
class TimerHandle;
class TimerSource;
}

class NotchDragDrop {
public:
    enum class Phase { Entered, Moved, Exited, Ended };

    // Rows fan out on the next turn of the event loop after a ring becomes the target.
    static constexpr std::chrono::milliseconds fanOutDelay{0};
    // How often a drag that left on the way to its card looks where the pointer is.
    static constexpr std::chrono::milliseconds returnCheck{100};

    // What a drag needs of the notch. The drop callbacks answer whether they took the drop;
    // one that is not set takes nothing.
    struct Host {
        NotchViewModel& model;
        platform::TimerSource& timers;
        std::function<NotchPanelGeometry()> geometry;
        // The pointer in panel coordinates.
        std::function<QPointF()> pointer;
        // The hit regions follow the target and its rows.
        std::function<void()> updateHitRegions;
        // A drag came in: the notch unfolds and stays unfolded.
        std::function<void()> opened;
        // The drag is over: the pointer decides again.
        std::function<void()> ended;
        // The shelf's open state changed as the drag went over the badge or left it.
        std::function<void(bool open)> shelfOpen;
        // Where a drop on that provider's ring would be filed.
        std::function<std::optional<QString>(const QString& providerID)> destination;
        std::function<bool(const QMimeData*)> dropOnShelf;
        std::function<bool(const ProviderSnapshot&, const QMimeData*)> dropOnRing;
        std::function<bool(const ProviderSnapshot&, const AgentSession&, const QMimeData*)> dropOnThread;
    };

    explicit NotchDragDrop(Host host);
    ~NotchDragDrop();
    NotchDragDrop(const NotchDragDrop&) = delete;
    NotchDragDrop& operator=(const NotchDragDrop&) = delete;

    // Answers whether a drop here would be taken (copy) or not (none).
    bool handleDrag(Phase phase, QPointF point);
    bool handleDrop(const QMimeData* data, QPointF point);
    // The readings changed: a target whose index now names another provider (or none) is
    // dropped rather than pairing one provider with another's sessions.
    void targetMayHaveMoved();
    void fanOut(int index);
    void reset();
    bool isFanOutPending() const { return bool(m_fanOutWork); }
    // The drag left on the way to its card and the card waits for it.
    bool isAwaitingReturn() const { return bool(m_returnWork); }

private:
    void clearTarget();
    // The pointer is on the ring or on the way to the card of the target, whose rows show.
    bool onTheWayToCard() const;
    void awaitReturn();
    std::optional<QString> destinationFor(int index) const;

    Host m_host;
    std::unique_ptr<platform::TimerHandle> m_fanOutWork;
    std::unique_ptr<platform::TimerHandle> m_returnWork;
    // The provider the drop target names; the index alone could name another provider
    // once the readings change during a drag.
    QString m_targetID;
};
