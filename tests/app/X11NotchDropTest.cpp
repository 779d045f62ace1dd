// Drops onto the notch from another application, as a person makes them: a drag source in a
// process of its own, a real press, pointer moves and a release (XTest) on the private
// display, over the composed app's notch. The ring under the drag shows its drop card, and
// the drop becomes a note; a drop on a row of the card files it to that thread, a drop on the
// shelf badge puts it on the shelf. Each runs on a plain X session and under a compositor
// (xcompmgr): without one the notch's window has the shape of what it paints.

#include "ClaudeLaunch.h"

#include "app/ShelfWiring.h"
#include "app/WorkspaceWiring.h"
#include "shelf/store/TrayStore.h"
#include "notch/NotchHostingViews.h"
#include "notch/NotchPanel.h"
#include "notch/NotchPanelGeometry.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/x11/X11OverlayWindows.h"
#include "notes/WorkspaceStore.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// Long enough for a loaded machine; a passing run waits only as long as each step takes.
constexpr int kWait = 15000;

// Whether a compositing manager holds the screen's _NET_WM_CM selection.
bool compositing(Display* display)
{
    const Atom selection =
        XInternAtom(display, QByteArray("_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display))), False);
    return XGetSelectionOwner(display, selection) != None;
}

class X11NotchDropTest : public ::testing::TestWithParam<bool>, protected ClaudeLaunch {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 session that scripts/test provides";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        ASSERT_FALSE(compositing(display)) << "a compositor was left running on this display";
        if (GetParam()) {
            const QString program = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
            ASSERT_FALSE(program.isEmpty()) << "xcompmgr is not installed; scripts/setup installs it";
            compositor.start(program, {});
            ASSERT_TRUE(compositor.waitForStarted(5000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return compositing(display); }, kWait)) << "xcompmgr never took the screen";
        }
        // The desktop's own overlay facilities, and real time: the notch animates as it opens.
        launch([](AppEnvironment& env) {
            env.services.overlay = platform::makeOverlayWindows();
            env.services.timers = std::make_shared<platform::QtTimerSource>();
            env.services.clock = std::make_shared<platform::SystemClock>();
        });
        ring = claudeRing();
        ASSERT_GE(ring, 0) << "the Claude reading never showed";
        ASSERT_NE(delegate->notchController()->panel(), nullptr);
    }

    void TearDown() override
    {
        if (source.state() != QProcess::NotRunning) {
            source.kill();
            source.waitForFinished(2000);
        }
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            if (!compositor.waitForFinished(5000))
                compositor.kill();
            compositor.waitForFinished(2000);
            // The display serves the next test: the compositor is gone before this one ends.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !compositing(display); }, kWait));
        }
        if (display)
            XCloseDisplay(display);
    }

    // Starts the drag source; the centre of its window on the screen.
    QPoint startSource(const QString& kind, const QString& payload)
    {
        source.start(QStringLiteral(TV_DRAG_SOURCE_HELPER), {kind, payload, QStringLiteral("200"), QStringLiteral("200")});
        EXPECT_TRUE(source.waitForStarted(5000));
        QByteArray line;
        (void)QTest::qWaitFor([&] {
            line += source.readAllStandardOutput();
            return line.contains('\n');
        }, kWait);
        const QList<QByteArray> words = line.trimmed().split(' ');
        EXPECT_EQ(words.value(0), QByteArray("ready")) << line.constData();
        return QPoint(words.value(1).toInt(), words.value(2).toInt());
    }

    // Moves the real pointer in steps, letting both processes run between them.
    void moveTo(QPoint target, int steps = 6)
    {
        Window root = None, child = None;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
        for (int i = 1; i <= steps; ++i) {
            XTestFakeMotionEvent(display, -1, x + (target.x() - x) * i / steps, y + (target.y() - y) * i / steps,
                                 CurrentTime);
            XFlush(display);
            QTest::qWait(40);
        }
    }

    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XFlush(display);
        QTest::qWait(60);
    }

    QPoint onScreen(QPointF panelPoint) const
    {
        const NotchWindowController& notch = *delegate->notchController();
        return notch.panel()->geometry().topLeft() + (panelPoint * notch.model()->displayScale()).toPoint();
    }

    // Lets go, and answers what the drag source heard: "dropped" or "cancelled".
    QByteArray release()
    {
        button(false);
        QByteArray said;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            said += source.readAllStandardOutput();
            return said.contains('\n');
        }, kWait));
        return said.trimmed();
    }

    // Drags from the source onto the Claude ring, checks its drop card, and lets go.
    void dragOntoTheRing(QPoint from)
    {
        grabOntoTheRing(from);
        if (HasFatalFailure())
            return;
        // The hand rests on the ring before it lets go: the source hears that the ring takes
        // the drop (the notch's answer to the last position) before the release, as it would
        // from a person; a release that overtook the answer would drop on what was under the
        // pointer before.
        QTest::qWait(300);
        EXPECT_EQ(release(), QByteArray("dropped"));
    }

    // Drags from the source onto the Claude ring and stops there, its drop card showing.
    void grabOntoTheRing(QPoint from)
    {
        NotchWindowController& notch = *delegate->notchController();
        NotchViewModel& model = *notch.model();
        moveTo(from, 2);
        button(true);
        moveTo(from + QPoint(30, 30), 3);
        // Onto the folded notch where it shows (without a compositor the window has the
        // shape of what it paints): the drag opens it.
        const double scale = model.displayScale();
        const QRectF folded = notch.panelGeometry().collapsedHitRect();
        const QRegion shown = notch.hostingView()->paintedRegion() &
                              QRectF(folded.topLeft() * scale, folded.size() * scale).toAlignedRect();
        ASSERT_FALSE(shown.isEmpty());
        moveTo(notch.panel()->geometry().topLeft() + shown.begin()[shown.rectCount() / 2].center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.isDragging() && model.isExpanded(); }, kWait))
            << "the drag never reached the notch";
        // As a hand would: the pointer rests while the notch opens under it (the window takes
        // the shape of what it paints, so the rings take the drag once they are drawn).
        QTest::qWait(500);
        moveTo(onScreen(notch.panelGeometry().point(model.ringCenter(ring), model.notchDepth() / 2)), 12);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.dropTargetIndex() == ring; }, kWait))
            << "the ring under the drag is not its target";
        // The drop card: the ring's card names where the drop goes, not the usage.
        EXPECT_EQ(model.hoveredIndex(), ring);
        EXPECT_TRUE(model.dropDestination().has_value());
    }

    Display* display = nullptr;
    QProcess source;
    QProcess compositor;
    int ring = -1;
};

AgentSession claudeSession(const QString& id, const QString& name, AgentSession::State state)
{
    AgentSession s;
    s.id = id;
    s.name = name;
    s.state = state;
    s.since = QDateTime::currentDateTimeUtc().addSecs(-60);
    s.projectPath = QStringLiteral("/home/u/myrepo");
    s.threadID = QStringLiteral("claude:") + id;
    return s;
}

} // namespace

TEST_P(X11NotchDropTest, TextDraggedFromAnotherApplicationOntoARingBecomesANote)
{
    const QPoint from = startSource(QStringLiteral("text"), QStringLiteral("Check the retry budget before release"));
    dragOntoTheRing(from);
    WorkspaceStore& notes = delegate->workspace()->store();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes.notes().size() == 1; }, kWait)) << "the drop made no note";
    EXPECT_EQ(notes.notes().first().text, QStringLiteral("Check the retry budget before release"));
    EXPECT_EQ(notes.notes().first().providerID, QStringLiteral("claude"));
    EXPECT_FALSE(delegate->notchModel()->isDragging());
}

TEST_P(X11NotchDropTest, AFileDraggedFromAnotherApplicationOntoARingBecomesANoteWithIt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("build-log.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("step 4 failed\n");
    file.close();
    const QPoint from = startSource(QStringLiteral("file"), path);
    dragOntoTheRing(from);
    WorkspaceStore& notes = delegate->workspace()->store();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes.notes().size() == 1; }, kWait)) << "the drop made no note";
    EXPECT_EQ(notes.notes().first().providerID, QStringLiteral("claude"));
    EXPECT_FALSE(notes.notes().first().attachments.isEmpty());
}

TEST_P(X11NotchDropTest, TextDraggedOntoASessionRowOfTheDropCardBecomesANoteOfThatThread)
{
    NotchWindowController& notch = *delegate->notchController();
    NotchViewModel& model = *notch.model();
    model.setSessions({{QStringLiteral("claude"),
                        {claudeSession(QStringLiteral("s-1"), QStringLiteral("Fix the flaky test"), AgentSession::State::Busy),
                         claudeSession(QStringLiteral("s-2"), QStringLiteral("Tidy the release notes"),
                                       AgentSession::State::Idle)}}});
    const QPoint from = startSource(QStringLiteral("text"), QStringLiteral("Retry budget: three attempts"));
    grabOntoTheRing(from);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.dropRows().size() == 2; }, kWait)) << "the card's rows never fanned out";
    // Down across the gap between the strip and the card, onto the second row, in small steps
    // as a hand moves: the card stays the drop's target all the way.
    const QRectF card = *notch.panelGeometry().cardRect(ring);
    const QPointF row = card.topLeft() + model.cardMetrics(ring).rows.at(1).center() * model.cardZoom();
    moveTo(onScreen(row), 16);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.dropRowIndex() == 1; }, kWait))
        << "the row under the drag is not its target (target " << model.dropTargetIndex().value_or(-1) << ")";
    EXPECT_EQ(model.dropTargetIndex(), ring);
    const QString thread = model.dropRows().at(1).session.threadID;
    QTest::qWait(300);
    EXPECT_EQ(release(), QByteArray("dropped"));
    WorkspaceStore& notes = delegate->workspace()->store();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes.notes().size() == 1; }, kWait)) << "the drop made no note";
    EXPECT_EQ(notes.notes().first().text, QStringLiteral("Retry budget: three attempts"));
    EXPECT_EQ(notes.notes().first().threadID, thread);
    EXPECT_FALSE(thread.isEmpty());
}

TEST_P(X11NotchDropTest, TextDroppedOnTheShelfBadgeGoesOnTheShelf)
{
    NotchWindowController& notch = *delegate->notchController();
    NotchViewModel& model = *notch.model();
    TrayStore& shelf = delegate->shelf()->tray();
    const qsizetype before = shelf.items().size();
    const QPoint from = startSource(QStringLiteral("text"), QStringLiteral("Keep this for later"));
    grabOntoTheRing(from);
    ASSERT_FALSE(HasFatalFailure());
    // Onto the badge, and the hand comes to rest there: no wiggle after the last move.
    const QPointF badge = model.trayHitPoints().last();
    moveTo(onScreen(notch.panelGeometry().point(badge.x(), badge.y())), 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isDragOverTray(); }, kWait)) << "the badge never took the drag";
    QTest::qWait(300);
    EXPECT_EQ(release(), QByteArray("dropped"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shelf.items().size() == before + 1; }, kWait)) << "nothing came onto the shelf";
}

INSTANTIATE_TEST_SUITE_P(Compositing, X11NotchDropTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithCompositor" : "WithoutCompositor");
                         });
