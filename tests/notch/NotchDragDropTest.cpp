#include "NotchTestSupport.h"

#include "notch/NotchHostingViews.h"
#include "ui/NotchLayout.h"
#include "notch/NotchPanel.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/OverlayWindows.h"
#include "platform/Timers.h"
#include "platform/testing/FakeDesktopSettings.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/RecordingOverlayWindows.h"
#include "notch/NotchMomentPrinters.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWindow>

#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace notchtest;

namespace {

// Drives the notch with the drag events Qt delivers to its container view.
class NotchDragTest : public testing::Test {
protected:
    platform::ManualTimerSource timers;
    platform::ManualClock clock{referenceNow()};
    platform::FakeDesktopSettings desktop;
    platform::RecordingOverlayWindows overlay;
    // The pointer on the screen: drag events carry their own points, the pointer is asked
    // only while a drag is away from the window.
    QPoint pointer{-1000, -1000};
    NotchWindowController controller{{overlay, timers, clock, desktop, [this] { return pointer; }, {}}};
    NotchViewModel& model = *controller.model();
    QMimeData text;

    QStringList calls;
    QList<bool> shelfOpen;

    void SetUp() override
    {
        setRings({QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2")});
        model.setSessions(SessionMap{
            {QStringLiteral("p1"),
             {session(QStringLiteral("s-a"), AgentSession::State::Busy, 30, QStringLiteral("/work/alpha")),
              session(QStringLiteral("s-b"), AgentSession::State::Idle, 90, QStringLiteral("/work/beta"))}}});
        controller.start();
        ASSERT_NE(controller.containerView(), nullptr);
        text.setText(QStringLiteral("dropped"));
        controller.canReadDrag = [](const QMimeData* data) { return data->hasText() || data->hasUrls(); };
        controller.dropDestinationProvider = [](const QString& id) { return std::optional<QString>(QStringLiteral("to ") + id); };
        controller.onDropOnRing = [this](const ProviderSnapshot& s, const QMimeData* data) {
            calls.append(QStringLiteral("ring ") + s.id + QLatin1Char(' ') + data->text());
            return true;
        };
        controller.onDropOnThread = [this](const ProviderSnapshot& s, const AgentSession& session, const QMimeData*) {
            calls.append(QStringLiteral("thread ") + s.id + QLatin1Char(' ') + session.id);
            return true;
        };
        controller.onDropOnShelf = [this](const QMimeData*) {
            calls.append(QStringLiteral("tray"));
            return true;
        };
        controller.onShelfOpen = [this](bool open) { shelfOpen.append(open); };
    }

    void setRings(const QStringList& ids)
    {
        QList<ProviderSnapshot> list;
        for (const QString& id : ids)
            list.append(snapshot(id, {window(QStringLiteral("session"), 0.3)}));
        model.setSnapshots(list);
    }

    NotchPanelGeometry geometry() const { return controller.panelGeometry(); }
    QPointF ringPoint(int i) const { return geometry().point(model.ringCenter(i), model.notchDepth() / 2); }
    QPointF shelfPoint() const
    {
        const QPointF centre = model.shelfHitPoints().last();
        return geometry().point(centre.x(), centre.y());
    }
    QPointF rowPoint(int target, int row) const
    {
        const QRectF card = *geometry().cardRect(target);
        return card.topLeft() + model.cardMetrics(target).rows.at(row).center() * model.cardZoom();
    }

    // Puts the pointer at a panel point.
    void pointTo(QPointF p)
    {
        pointer = controller.panel()->geometry().topLeft() + (p * model.displayScale()).toPoint();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(controller.containerView(), &event);
    }

    // Answers whether the container accepted the event.
    bool enter(QPointF p, const QMimeData* data = nullptr)
    {
        QDragEnterEvent event(p.toPoint(), Qt::CopyAction, data ? data : &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(controller.containerView(), &event);
        return event.isAccepted();
    }
    bool move(QPointF p)
    {
        QDragMoveEvent event(p.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(controller.containerView(), &event);
        return event.isAccepted();
    }
    bool drop(QPointF p)
    {
        QDropEvent event(p, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(controller.containerView(), &event);
        return event.isAccepted();
    }
    void expectIdle()
    {
        EXPECT_FALSE(model.isDragging());
        EXPECT_FALSE(model.isDragOverShelf());
        EXPECT_FALSE(model.dropTargetIndex());
        EXPECT_FALSE(model.dropDestination());
        EXPECT_TRUE(model.dropRows().isEmpty());
        EXPECT_FALSE(model.dropRowIndex());
        EXPECT_FALSE(controller.isFanOutPending());
    }
};

TEST_F(NotchDragTest, TheRingUnderTheDragBecomesTheTargetAndItsRowsFanOutOnTheNextTurn)
{
    EXPECT_TRUE(enter(ringPoint(1)));
    EXPECT_TRUE(model.isDragging());
    EXPECT_TRUE(model.isExpanded());
    EXPECT_EQ(model.dropTargetIndex(), 1);
    EXPECT_EQ(model.hoveredIndex(), 1);
    EXPECT_EQ(model.dropDestination(), QStringLiteral("to p1"));
    EXPECT_TRUE(model.dropRows().isEmpty());

    timers.fire(NotchWindowController::fanOutDelay);
    ASSERT_EQ(model.dropRows().size(), 2);
    EXPECT_EQ(model.dropRows()[0].session.id, QStringLiteral("s-a"));

    // Onto the card: the target stays, the row under the pointer names the destination.
    EXPECT_TRUE(move(rowPoint(1, 1)));
    EXPECT_EQ(model.dropTargetIndex(), 1);
    EXPECT_EQ(model.dropRowIndex(), 1);
    EXPECT_EQ(model.dropDestination(), model.dropRows()[1].name);

    EXPECT_TRUE(drop(rowPoint(1, 1)));
    EXPECT_EQ(calls, QStringList{QStringLiteral("thread p1 s-b")});
    expectIdle();
}

TEST_F(NotchDragTest, ADragThatLeavesOnTheWayToItsCardFindsTheCardWaiting)
{
    // Without a compositor the window has the shape of what it paints: between the strip and
    // the drop card the drag is over the desktop, and the drag source tells the notch it left.
    // While the pointer is on that way the card keeps its target and rows, and the drag that
    // comes back on the card goes on where it was. Three crossings, onto each row and away.
    overlay.setCompositing(false);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(enter(ringPoint(1)));
        timers.fire(NotchWindowController::fanOutDelay);
        ASSERT_EQ(model.dropRows().size(), 2);
        // Between the strip and the card's tail.
        const QRectF card = *geometry().cardRect(1);
        const QPointF gap = geometry().point(model.ringCenter(1), model.notchDepth() + 2);
        ASSERT_TRUE(geometry().cardHitRect(1)->contains(gap));
        ASSERT_FALSE(card.contains(gap));
        ASSERT_FALSE(geometry().notchRect().contains(gap));

        pointTo(gap);
        leave();
        EXPECT_TRUE(model.isDragging());
        EXPECT_EQ(model.dropTargetIndex(), 1);
        EXPECT_EQ(model.dropRows().size(), 2);
        // However long the hand rests on the way.
        for (int check = 0; check < 5; ++check)
            timers.fire(NotchDragDrop::returnCheck);
        EXPECT_EQ(model.dropRows().size(), 2);
        EXPECT_TRUE(model.isExpanded());

        if (round < 2) {
            // Back in the window on a row: that row is the target, the drop files to its thread.
            pointTo(rowPoint(1, round));
            EXPECT_TRUE(enter(rowPoint(1, round)));
            EXPECT_EQ(model.dropTargetIndex(), 1);
            EXPECT_EQ(model.dropRowIndex(), round);
            EXPECT_EQ(timers.count(NotchDragDrop::returnCheck), 0);
            calls.clear();
            EXPECT_TRUE(drop(rowPoint(1, round)));
            EXPECT_EQ(calls, QStringList{QStringLiteral("thread p1 ") + (round == 0 ? "s-a" : "s-b")});
        } else {
            // Off the way, away from the notch: the card goes at the next look.
            pointTo(QPointF(-500, -500));
            timers.fire(NotchDragDrop::returnCheck);
        }
        expectIdle();
    }

    // A drag that leaves anywhere else ends at once.
    ASSERT_TRUE(enter(ringPoint(1)));
    timers.fire(NotchWindowController::fanOutDelay);
    pointTo(QPointF(1, 1));
    leave();
    expectIdle();
    EXPECT_EQ(timers.count(NotchDragDrop::returnCheck), 0);
}

TEST_F(NotchDragTest, MovingBetweenRingsTheBadgeAndEmptySpace)
{
    ASSERT_TRUE(enter(ringPoint(0)));
    EXPECT_TRUE(move(ringPoint(1)));  // the first fan-out is cancelled, a new one waits
    EXPECT_EQ(timers.count(NotchWindowController::fanOutDelay), 1);
    EXPECT_EQ(model.dropTargetIndex(), 1);
    EXPECT_EQ(model.hoveredIndex(), 1);

    // Onto the shelf badge: no ring target, the badge opens, and the shelf opens after the
    // position is answered (the drag source waits for that answer).
    EXPECT_TRUE(move(shelfPoint()));
    EXPECT_TRUE(model.isDragOverShelf());
    EXPECT_FALSE(model.dropTargetIndex());
    EXPECT_FALSE(controller.isFanOutPending());
    EXPECT_TRUE(model.isShelfOpen());
    EXPECT_TRUE(shelfOpen.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shelfOpen == QList<bool>{true}; }, 5000));

    // Off it into empty space: refused there, the hover stays as it was.
    EXPECT_FALSE(move(QPointF(1, 1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shelfOpen == QList<bool>{true, false}; }, 5000));
    EXPECT_TRUE(model.isDragging());

    EXPECT_FALSE(drop(QPointF(1, 1)));
    EXPECT_TRUE(calls.isEmpty());
    expectIdle();

    // A drop on the badge goes to the shelf; the reset tells the badge it closed.
    shelfOpen.clear();
    ASSERT_TRUE(enter(shelfPoint()));
    EXPECT_TRUE(drop(shelfPoint()));
    EXPECT_EQ(calls, QStringList{QStringLiteral("tray")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shelfOpen == QList<bool>{true, false}; }, 5000));
    expectIdle();
}

TEST_F(NotchDragTest, TheDraggedDataIsAskedAboutOnceADrag)
{
    // Every question about another application's data is a round trip to it: asked when the
    // drag enters, never again while it moves, afresh for the next drag.
    int asked = 0;
    controller.canReadDrag = [&](const QMimeData* data) {
        ++asked;
        return data->hasText();
    };
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(enter(ringPoint(0)));
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(move(ringPoint(i % 3)));
        EXPECT_TRUE(move(shelfPoint()));
        EXPECT_EQ(asked, round);
        if (round == 2) {
            leave();
        } else {
            EXPECT_TRUE(drop(shelfPoint()));
        }
        expectIdle();
    }
    // Unreadable data is refused on every move without asking again.
    QMimeData nothing;
    nothing.setData(QStringLiteral("application/x-unknown"), "x");
    EXPECT_FALSE(enter(ringPoint(1), &nothing));
    EXPECT_FALSE(move(ringPoint(1)));
    EXPECT_EQ(asked, 4);
    EXPECT_FALSE(model.isDragging());
}

TEST_F(NotchDragTest, ADropOnARingGoesToTheRingUnderThePointer)
{
    ASSERT_TRUE(enter(ringPoint(0)));
    EXPECT_TRUE(drop(ringPoint(2)));
    EXPECT_EQ(calls, QStringList{QStringLiteral("ring p2 dropped")});
    expectIdle();
}

TEST_F(NotchDragTest, UnreadableDragsNeverOpenTheNotch)
{
    QMimeData nothing;
    nothing.setData(QStringLiteral("application/x-unknown"), "x");
    EXPECT_FALSE(enter(ringPoint(1), &nothing));
    EXPECT_FALSE(model.isDragging());
    EXPECT_FALSE(model.isExpanded());
}

TEST_F(NotchDragTest, ChangedReadingsMidDragResetTheTargetInsteadOfPairingProviders)
{
    ASSERT_TRUE(enter(ringPoint(1)));
    timers.fire(NotchWindowController::fanOutDelay);
    const QPointF onRow = rowPoint(1, 0);
    ASSERT_TRUE(move(onRow));
    ASSERT_EQ(model.dropRowIndex(), 0);

    // Another provider now sits at index 1.
    setRings({QStringLiteral("p0"), QStringLiteral("p9"), QStringLiteral("p1")});
    EXPECT_FALSE(model.dropTargetIndex());
    EXPECT_TRUE(model.dropRows().isEmpty());
    EXPECT_TRUE(model.isDragging());
    drop(onRow);
    EXPECT_TRUE(calls.isEmpty());

    // A fan-out scheduled for a ring that moved away shows nothing.
    ASSERT_TRUE(enter(ringPoint(2)));
    setRings({QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2")});
    timers.fire(NotchWindowController::fanOutDelay);
    EXPECT_TRUE(model.dropRows().isEmpty());
}

} // namespace
