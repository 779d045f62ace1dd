// Drops onto the notch from another application, as a person makes them: a drag source in a
// process of its own, a real press, pointer moves and a release (XTest) on the private
// display, over the composed app's notch. The ring under the drag shows its drop card, and
// the drop becomes a note; a drop on a row of the card files it to that thread, a drop on the
// shelf badge puts it on the shelf. Each runs on a plain X session and under a compositor
// (xcompmgr): without one the notch's window has the shape of what it paints. A compositor
// that starts and stops under the running app is followed: the cards show, read back from
// the screen, and take the pointer where they are drawn and nowhere else.

#include "ClaudeLaunch.h"

#include "app/ShelfWiring.h"
#include "app/WorkspaceWiring.h"
#include "shelfstore/ShelfStore.h"
#include "notch/NotchHostingViews.h"
#include "notch/NotchPanel.h"
#include "notch/NotchPanelGeometry.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/x11/X11OverlayWindows.h"
#include "notes/WorkspaceStore.h"
#include "ui/NotchLayout.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QCursor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <cstdlib>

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

// The composed app on the private display, and what a person does to it from outside: a
// compositor started and stopped, the real pointer moved, a drag from another application.
class NotchDrive : protected ClaudeLaunch {
protected:
    void openDisplay()
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        ASSERT_FALSE(compositing(display)) << "a compositor was left running on this display";
    }

    void startCompositor()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
        ASSERT_FALSE(program.isEmpty()) << "xcompmgr is not installed; scripts/setup installs it";
        compositor.start(program, {});
        ASSERT_TRUE(compositor.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return compositing(display); }, kWait)) << "xcompmgr never took the screen";
    }

    void stopCompositor()
    {
        if (compositor.state() == QProcess::NotRunning)
            return;
        compositor.terminate();
        if (!compositor.waitForFinished(5000))
            compositor.kill();
        compositor.waitForFinished(2000);
        // The display serves the next test: the compositor is gone before this one ends.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !compositing(display); }, kWait));
    }

    // The app with the desktop's own overlay facilities, and real time: the notch animates as it opens.
    void launchApp()
    {
        launch([this](AppEnvironment& env) {
            overlay = platform::makeOverlayWindows();
            env.services.overlay = overlay;
            env.services.timers = std::make_shared<platform::QtTimerSource>();
            env.services.clock = std::make_shared<platform::SystemClock>();
        });
        ring = claudeRing();
        ASSERT_GE(ring, 0) << "the Claude reading never showed";
        ASSERT_NE(delegate->notchController()->panel(), nullptr);
    }

    void cleanUp()
    {
        if (source.state() != QProcess::NotRunning) {
            source.kill();
            source.waitForFinished(2000);
        }
        stopCompositor();
        if (display)
            XCloseDisplay(display);
        display = nullptr;
    }

    // Starts the drag source; the centre of its window on the screen.
    QPoint startSource(const QString& kind, const QString& payload)
    {
        source.start(QStringLiteral(TV_DRAG_SOURCE_HELPER), {kind, payload, QStringLiteral("200"), QStringLiteral("200")});
        EXPECT_TRUE(source.waitForStarted(5000));
        const QByteArray line = awaitSource({"ready"});
        const QList<QByteArray> words = line.split(' ');
        EXPECT_EQ(words.value(0), QByteArray("ready")) << line.constData();
        return QPoint(words.value(1).toInt(), words.value(2).toInt());
    }

    // The next line the drag source prints that starts with one of these words (empty: none came).
    QByteArray awaitSource(const QList<QByteArray>& words)
    {
        QByteArray found;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            heard += source.readAllStandardOutput();
            while (found.isEmpty() && heard.contains('\n')) {
                const qsizetype end = heard.indexOf('\n');
                const QByteArray line = heard.left(end).trimmed();
                heard.remove(0, end + 1);
                for (const QByteArray& word : words)
                    if (line.startsWith(word))
                        found = line;
            }
            return !found.isEmpty();
        }, kWait)) << "the drag source never said " << words.join('/').constData();
        return found;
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
    }

    QPoint onScreen(QPointF panelPoint) const
    {
        const NotchWindowController& notch = *delegate->notchController();
        return notch.panel()->geometry().topLeft() + (panelPoint * notch.model()->displayScale()).toPoint();
    }

    // The app's requests so far (its answers to the drag's positions among them) have reached
    // the X server, so the drag source hears them before a press or release made after this.
    void answersDelivered()
    {
        QCoreApplication::processEvents();
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        ASSERT_NE(x11, nullptr);
        xcb_connection_t* connection = x11->connection();
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    // Lets go, and answers what the drag source heard: "dropped" or "cancelled".
    QByteArray release()
    {
        answersDelivered();
        button(false);
        return awaitSource({"dropped", "cancelled"});
    }

    // Drags from the source onto the Claude ring and stops there, its drop card showing.
    void grabOntoTheRing(QPoint from)
    {
        NotchWindowController& notch = *delegate->notchController();
        NotchViewModel& model = *notch.model();
        moveTo(from, 2);
        button(true);
        awaitSource({"dragging"});
        moveTo(from + QPoint(30, 30), 3);
        // Onto the folded notch where it shows (without a compositor the window has the
        // shape of what it paints): the drag opens it.
        const double scale = model.displayScale();
        const QRectF folded = notch.panelGeometry().collapsedHitRect();
        const QRegion shown = notch.hostingView()->paintedRegion() &
                              QRectF(folded.topLeft() * scale, folded.size() * scale).toAlignedRect();
        ASSERT_FALSE(shown.isEmpty());
        const QPoint onFolded = notch.panel()->geometry().topLeft() + shown.begin()[shown.rectCount() / 2].center();
        moveTo(onFolded);
        // As a hand would, the pointer stays on the folded notch and moves a little until the
        // notch takes the drag: on a loaded machine the folded shape can reach the X server after
        // the first motion there, which then went to the window below.
        bool reached = false;
        const QDeadlineTimer deadline(kWait);
        for (int nudge = 0; !reached && !deadline.hasExpired(); ++nudge) {
            reached = QTest::qWaitFor([&] { return model.isDragging() && model.isExpanded(); }, 500);
            if (!reached)
                moveTo(onFolded + QPoint(0, nudge % 2 == 0 ? 1 : 0), 1);
        }
        ASSERT_TRUE(reached) << "the drag never reached the notch";
        // As a hand would: the pointer goes on to the ring once the opening notch draws it
        // (the window takes the shape of what it paints, so the ring takes the drag once drawn).
        const QPointF ringPoint = notch.panelGeometry().point(model.ringCenter(ring), model.notchDepth() / 2);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return notch.hostingView()->paintedRegion().contains((ringPoint * scale).toPoint());
        }, kWait)) << "the opening notch never drew the ring";
        moveTo(onScreen(ringPoint), 12);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.dropTargetIndex() == ring; }, kWait))
            << "the ring under the drag is not its target";
        // The drop card: the ring's card names where the drop goes, not the usage.
        EXPECT_EQ(model.hoveredIndex(), ring);
        EXPECT_TRUE(model.dropDestination().has_value());
    }

    Display* display = nullptr;
    QProcess source;
    QByteArray heard;
    QProcess compositor;
    std::shared_ptr<platform::OverlayWindows> overlay;
    int ring = -1;
};

class X11NotchDropTest : public ::testing::TestWithParam<bool>, protected NotchDrive {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 session that scripts/test provides";
        openDisplay();
        ASSERT_FALSE(HasFatalFailure());
        if (GetParam()) {
            startCompositor();
            ASSERT_FALSE(HasFatalFailure());
        }
        launchApp();
    }

    void TearDown() override { cleanUp(); }

    // Drags from the source onto the Claude ring, checks its drop card, and lets go.
    void dragOntoTheRing(QPoint from)
    {
        grabOntoTheRing(from);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(release(), QByteArray("dropped"));
    }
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
    ShelfStore& shelf = delegate->shelf()->store();
    const qsizetype before = shelf.items().size();
    const QPoint from = startSource(QStringLiteral("text"), QStringLiteral("Keep this for later"));
    grabOntoTheRing(from);
    ASSERT_FALSE(HasFatalFailure());
    // Onto the badge, and the hand comes to rest there: no wiggle after the last move.
    const QPointF badge = model.shelfHitPoints().last();
    moveTo(onScreen(notch.panelGeometry().point(badge.x(), badge.y())), 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isDragOverShelf(); }, kWait)) << "the badge never took the drag";
    EXPECT_EQ(release(), QByteArray("dropped"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shelf.items().size() == before + 1; }, kWait)) << "nothing came onto the shelf";
}

INSTANTIATE_TEST_SUITE_P(Compositing, X11NotchDropTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithCompositor" : "WithoutCompositor");
                         });

namespace {

const QColor kDesktop(40, 170, 90);

// A window of one known colour below every other: whatever shows round the notch is read against it.
class DesktopBelow : public QWidget {
public:
    DesktopBelow() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        QPalette palette;
        palette.setColor(QPalette::Window, kDesktop);
        setPalette(palette);
        setAutoFillBackground(true);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }
};

class X11NotchCompositorTest : public ::testing::Test, protected NotchDrive {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 session that scripts/test provides";
        openDisplay();
        ASSERT_FALSE(HasFatalFailure());
        desktop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&desktop));
        // Below every window: no window manager stacks it.
        desktop.lower();
        launchApp();
        ASSERT_FALSE(HasFatalFailure());
        // A folder name too long for a drop row: the row keeps its ends and the state.
        AgentSession busy = claudeSession(QStringLiteral("s-1"), QStringLiteral("Fix the flaky test"), AgentSession::State::Busy);
        busy.projectPath = QStringLiteral("/home/u/customer-onboarding-service-migration-2026");
        delegate->notchModel()->setSessions(
            {{QStringLiteral("claude"),
              {busy, claudeSession(QStringLiteral("s-2"), QStringLiteral("Tidy the release notes"), AgentSession::State::Idle)}}});
    }

    void TearDown() override { cleanUp(); }

    static QColor pixel(QPoint global)
    {
        return QColor(QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixel(global));
    }
    static bool isDesktop(const QColor& c)
    {
        return std::abs(c.red() - kDesktop.red()) < 12 && std::abs(c.green() - kDesktop.green()) < 12
            && std::abs(c.blue() - kDesktop.blue()) < 12;
    }
    // The X server draws on its own time: read again until it shows what is asked.
    static bool shows(QPoint global, bool desktopThere)
    {
        return QTest::qWaitFor([&] { return isDesktop(pixel(global)) == desktopThere; }, kWait);
    }
    static std::string describe(QPoint global)
    {
        return QStringLiteral("%1,%2 is %3").arg(global.x()).arg(global.y()).arg(pixel(global).name()).toStdString();
    }

    // Puts the pointer there at once; the window the X server gives it to (the innermost).
    Window pointerOn(QPoint global)
    {
        XTestFakeMotionEvent(display, -1, global.x(), global.y(), CurrentTime);
        XSync(display, False);
        Window window = DefaultRootWindow(display);
        for (;;) {
            Window root = None, child = None;
            int x = 0, y = 0, wx = 0, wy = 0;
            unsigned int mask = 0;
            if (!XQueryPointer(display, window, &root, &child, &x, &y, &wx, &wy, &mask) || child == None)
                return window;
            window = child;
        }
    }
    Window panelWindow() const { return Window(delegate->notchController()->panel()->winId()); }

    // Keeps the screen in a file when TV_NOTCH_SHOTS names a folder (to look at by eye), once
    // the area (screen coordinates) stands still: the card has come in and its shape with it.
    static void keepShot(const QString& name, const QRect& area)
    {
        const QString folder = qEnvironmentVariable("TV_NOTCH_SHOTS");
        if (folder.isEmpty())
            return;
        QImage last;
        QElapsedTimer still;
        still.start();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(area);
            if (now != last) {
                last = now;
                still.restart();
                return false;
            }
            return still.elapsed() >= 500;
        }, kWait)) << "the card never stood still";
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // The pointer away from the notch, and the notch folded.
    void awayAndFolded()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        moveTo(QPoint(screen.left() + 10, screen.center().y()), 3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->notchModel()->isExpanded(); }, kWait))
            << "the notch never folded";
    }

    // Onto the folded tab where it shows, and on to the ring once the open notch draws it.
    void hoverTheRing()
    {
        NotchWindowController& notch = *delegate->notchController();
        NotchViewModel& model = *notch.model();
        const double scale = model.displayScale();
        const QRectF folded = notch.panelGeometry().collapsedHitRect();
        const QRegion shown = notch.hostingView()->paintedRegion() &
                              QRectF(folded.topLeft() * scale, folded.size() * scale).toAlignedRect();
        ASSERT_FALSE(shown.isEmpty());
        moveTo(notch.panel()->geometry().topLeft() + shown.begin()[shown.rectCount() / 2].center(), 4);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.isExpanded(); }, kWait)) << "the notch did not open";
        const QPointF ringPoint = notch.panelGeometry().point(model.ringCenter(ring), model.notchDepth() / 2);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return notch.hostingView()->paintedRegion().contains((ringPoint * scale).toPoint());
        }, kWait)) << "the opening notch never drew the ring";
        moveTo(onScreen(ringPoint), 6);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.hoveredIndex() == ring; }, kWait)) << "the ring shows no card";
    }

    // The hover card shows, takes the pointer on it and leaves it beside it.
    void checkHoverCard(const QString& state, int round)
    {
        NotchWindowController& notch = *delegate->notchController();
        NotchViewModel& model = *notch.model();
        awayAndFolded();
        ASSERT_FALSE(HasFatalFailure());
        hoverTheRing();
        ASSERT_FALSE(HasFatalFailure());
        const QRectF card = *notch.panelGeometry().cardRect(ring);
        const QPoint middle = onScreen(card.center());
        EXPECT_TRUE(shows(middle, false)) << "the hover card does not show: " << describe(middle);
        EXPECT_EQ(pointerOn(middle), panelWindow()) << "the drawn card does not take the pointer";
        EXPECT_EQ(model.hoveredIndex(), ring);
        if (round == 0) {
            // Its upper part: the working threads' rings turn below.
            const QRectF upper(card.topLeft(), QSizeF(card.width(), card.height() * 0.55));
            keepShot(QStringLiteral("hover-card-") + state, QRect(onScreen(upper.topLeft()), onScreen(upper.bottomRight())));
        }
        // Beside the card along the edge, inside the notch's window: nothing drawn, and the
        // pointer goes below.
        const bool side = model.edge().isSide();
        QPoint beside = onScreen(side ? QPointF(card.center().x(), card.top() - 12) : QPointF(card.left() - 12, card.center().y()));
        if (!notch.panel()->geometry().contains(beside))
            beside = onScreen(side ? QPointF(card.center().x(), card.bottom() + 12) : QPointF(card.right() + 12, card.center().y()));
        ASSERT_TRUE(notch.panel()->geometry().contains(beside));
        EXPECT_TRUE(shows(beside, true)) << describe(beside);
        EXPECT_NE(pointerOn(beside), panelWindow()) << "the pointer beside the card is taken by the notch";
    }

    // A drag onto the ring shows the drop card with its small tail and its rows; the drop on a
    // row files it to that thread.
    void checkDropCard(QPoint from, const QString& state, int round)
    {
        NotchWindowController& notch = *delegate->notchController();
        NotchViewModel& model = *notch.model();
        awayAndFolded();
        ASSERT_FALSE(HasFatalFailure());
        grabOntoTheRing(from);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.dropRows().size() == 2; }, kWait)) << "the rows never fanned out";
        const NotchPanelGeometry geometry = notch.panelGeometry();
        const QRectF card = *geometry.cardRect(ring);
        const QPoint middle = onScreen(card.center());
        EXPECT_TRUE(shows(middle, false)) << "the drop card does not show: " << describe(middle);
        // The tail: drawn on its middle, the desktop beside it between the strip and the card.
        const double zoom = model.cardZoom();
        const double base = model.cardBase();
        const double along = model.ringCenter(ring);
        const QPoint tail = onScreen(geometry.point(along, base + zoom * NotchLayout::tailDepth * 0.7));
        EXPECT_TRUE(shows(tail, false)) << "no tail: " << describe(tail);
        for (const double side : {-1.0, 1.0}) {
            const QPoint beside = onScreen(geometry.point(along + side * zoom * (NotchLayout::tailWidth / 2 + 14),
                                                          base + zoom * NotchLayout::tailDepth * 0.5));
            EXPECT_TRUE(shows(beside, true)) << "beside the tail: " << describe(beside);
        }
        if (round == 0) {
            // The card and its tail, not the strip (its busy ring turns).
            const QPointF tip = geometry.point(along, base + 2);
            const QRectF shell = card.united(QRectF(tip - QPointF(1, 1), QSizeF(2, 2)));
            keepShot(QStringLiteral("drop-card-") + state, QRect(onScreen(shell.topLeft()), onScreen(shell.bottomRight())));
        }
        // Onto the second row, across the gap: it takes the drag, and the drop goes to its thread.
        const QPointF row = card.topLeft() + model.cardMetrics(ring).rows.at(1).center() * zoom;
        moveTo(onScreen(row), 16);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.dropRowIndex() == 1; }, kWait))
            << "the row under the drag is not its target";
        EXPECT_EQ(pointerOn(onScreen(row)), panelWindow());
        const QString thread = model.dropRows().at(1).session.threadID;
        WorkspaceStore& notes = delegate->workspace()->store();
        const qsizetype before = notes.notes().size();
        EXPECT_EQ(release(), QByteArray("dropped"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return notes.notes().size() == before + 1; }, kWait)) << "the drop made no note";
        EXPECT_EQ(notes.notes().last().threadID, thread);
    }

    DesktopBelow desktop;
};

} // namespace

TEST_F(X11NotchCompositorTest, CardsShowAndTakeThePointerWhereDrawnAsACompositorStartsAndStops)
{
    // The app started on a desktop without a compositor; one starts under it and stops, three times.
    const QPoint from = startSource(QStringLiteral("text"), QStringLiteral("Retry budget: three attempts"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        startCompositor();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isCompositing(); }, kWait)) << "the app never heard of it";
        {
            SCOPED_TRACE("with the compositor");
            checkHoverCard(QStringLiteral("with-compositor"), round);
            ASSERT_FALSE(HasFatalFailure());
            checkDropCard(from, QStringLiteral("with-compositor"), round);
            ASSERT_FALSE(HasFatalFailure());
        }
        stopCompositor();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->isCompositing(); }, kWait)) << "the app never heard of it";
        {
            SCOPED_TRACE("without the compositor");
            checkHoverCard(QStringLiteral("without-compositor"), round);
            ASSERT_FALSE(HasFatalFailure());
            checkDropCard(from, QStringLiteral("without-compositor"), round);
            ASSERT_FALSE(HasFatalFailure());
        }
    }
}
