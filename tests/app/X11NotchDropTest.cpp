// Drops onto the notch from another application, as a person makes them: a drag source in a
// process of its own, a real press, pointer moves and a release (XTest) on the private
// display, over the composed app's notch. The ring under the drag shows its drop card, and
// the drop becomes a note.

#include "ClaudeLaunch.h"

#include "app/WorkspaceWiring.h"
#include "notch/NotchHostingViews.h"
#include "notch/NotchPanel.h"
#include "notch/NotchPanelGeometry.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/X11OverlayWindows.h"
#include "workspace/store/WorkspaceStore.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// Long enough for a loaded machine; a passing run waits only as long as each step takes.
constexpr int kWait = 15000;

class X11NotchDropTest : public ::testing::Test, protected ClaudeLaunch {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 session that scripts/test provides";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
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

    // Drags from the source onto the Claude ring, checks its drop card, and lets go.
    void dragOntoTheRing(QPoint from)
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
        // The hand rests on the ring before it lets go: the source hears that the ring takes
        // the drop (the notch's answer to the last position) before the release, as it would
        // from a person; a release that overtook the answer would drop on what was under the
        // pointer before.
        QTest::qWait(300);
        button(false);
        QByteArray said;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            said += source.readAllStandardOutput();
            return said.contains('\n');
        }, kWait));
        EXPECT_EQ(said.trimmed(), QByteArray("dropped"));
    }

    Display* display = nullptr;
    QProcess source;
    int ring = -1;
};

} // namespace

TEST_F(X11NotchDropTest, TextDraggedFromAnotherApplicationOntoARingBecomesANote)
{
    const QPoint from = startSource(QStringLiteral("text"), QStringLiteral("Check the retry budget before release"));
    dragOntoTheRing(from);
    WorkspaceStore& notes = delegate->workspace()->store();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes.notes().size() == 1; }, kWait)) << "the drop made no note";
    EXPECT_EQ(notes.notes().first().text, QStringLiteral("Check the retry budget before release"));
    EXPECT_EQ(notes.notes().first().providerID, QStringLiteral("claude"));
    EXPECT_FALSE(delegate->notchModel()->isDragging());
}

TEST_F(X11NotchDropTest, AFileDraggedFromAnotherApplicationOntoARingBecomesANoteWithIt)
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
