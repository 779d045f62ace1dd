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
    NotchWindowController controller{{overlay, timers, clock, desktop, [] { return QPoint(-1000, -1000); }, {}}};
    NotchViewModel& model = *controller.model();
    QMimeData text;

    QStringList calls;
    QList<bool> trayOpen;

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
        controller.onDropOnTray = [this](const QMimeData*) {
            calls.append(QStringLiteral("tray"));
            return true;
        };
        controller.onTrayOpen = [this](bool open) { trayOpen.append(open); };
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
    QPointF trayPoint() const
    {
        const QPointF centre = model.trayHitPoints().last();
        return geometry().point(centre.x(), centre.y());
    }
    QPointF rowPoint(int target, int row) const
    {
        const QRectF card = *geometry().cardRect(target);
        return card.topLeft() + model.cardMetrics(target).rows.at(row).center() * model.cardZoom();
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
        EXPECT_FALSE(model.isDragOverTray());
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

TEST_F(NotchDragTest, WithoutACompositorTheWayFromTheRingToItsCardStaysInTheWindowsShape)
{
    // Without a compositor the window has the shape of what it paints; the gap between the strip
    // and the drop card paints nothing, and a drag source finds the desktop there. Every
    // straight path from the ring into the card's rows stays in the shape while the card shows.
    overlay.compositing = false;
    ASSERT_TRUE(enter(ringPoint(1)));
    timers.fire(NotchWindowController::fanOutDelay);
    ASSERT_EQ(model.dropRows().size(), 2);
    const QWindow* window = controller.panel()->windowHandle();
    ASSERT_TRUE(window);
    ASSERT_TRUE(overlay.visibleRegions.value(window).has_value());
    const QRegion shape = *overlay.visibleRegions.value(window);
    const double scale = model.displayScale();
    const QRectF strip = geometry().notchRect();
    const QRectF card = *geometry().cardRect(1);
    const double half = NotchLayout::cellPitch(model.edge()) / 2;
    int crossings = 0;
    // From the ring's cell, by the strip's edge: its middle and both ends.
    for (const double along : {-half + 2, 0.0, half - 2}) {
        const QPointF from = geometry().point(model.ringCenter(1) + along, model.notchDepth() - 2);
        for (int row = 0; row < 2; ++row) {
            for (const double across : {0.05, 0.5, 0.95}) {
                const QRectF r = model.cardMetrics(1).rows.at(row).translated(card.topLeft());
                const QPointF to(r.left() + r.width() * across, r.center().y());
                for (int step = 0; step <= 40; ++step) {
                    const QPointF p = from + (to - from) * (step / 40.0);
                    if (strip.contains(p) || card.contains(p))
                        continue;  // painted
                    ++crossings;
                    EXPECT_TRUE(shape.contains((p * scale).toPoint())) << p.x() << "," << p.y() << " leaves the window";
                }
            }
        }
    }
    EXPECT_GT(crossings, 0);
    EXPECT_FALSE(controller.panel()->shapeBridge().isEmpty());

    // The drop ends the drag: the way goes with the card.
    drop(rowPoint(1, 0));
    EXPECT_TRUE(controller.panel()->shapeBridge().isEmpty());
    EXPECT_FALSE(overlay.visibleRegions.value(window)->contains((geometry().point(model.ringCenter(1), model.notchDepth() + 4) * scale).toPoint()));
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
    EXPECT_TRUE(move(trayPoint()));
    EXPECT_TRUE(model.isDragOverTray());
    EXPECT_FALSE(model.dropTargetIndex());
    EXPECT_FALSE(controller.isFanOutPending());
    EXPECT_TRUE(model.isTrayOpen());
    EXPECT_TRUE(trayOpen.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayOpen == QList<bool>{true}; }, 5000));

    // Off it into empty space: refused there, the hover stays as it was.
    EXPECT_FALSE(move(QPointF(1, 1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayOpen == QList<bool>{true, false}; }, 5000));
    EXPECT_TRUE(model.isDragging());

    EXPECT_FALSE(drop(QPointF(1, 1)));
    EXPECT_TRUE(calls.isEmpty());
    expectIdle();

    // A drop on the badge goes to the shelf; the reset tells the badge it closed.
    trayOpen.clear();
    ASSERT_TRUE(enter(trayPoint()));
    EXPECT_TRUE(drop(trayPoint()));
    EXPECT_EQ(calls, QStringList{QStringLiteral("tray")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return trayOpen == QList<bool>{true, false}; }, 5000));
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
        EXPECT_TRUE(move(trayPoint()));
        EXPECT_EQ(asked, round);
        if (round == 2) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(controller.containerView(), &leave);
        } else {
            EXPECT_TRUE(drop(trayPoint()));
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
