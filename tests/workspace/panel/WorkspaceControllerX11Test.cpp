// The workspace panel on a real X server with a window manager (Xvfb and openbox under
// the test script): the window system reports every frame change after the fact, the
// controller's own placements included; only a move the user made detaches the panel.

#include "ViewModelFixture.h"

#include "support/X11Desktop.h"
#include "core/UserDefaults.h"
#include "workspace/panel/NoteRows.h"
#include "workspace/panel/WorkspaceList.h"
#include "workspace/panel/WorkspacePanel.h"
#include "workspace/panel/WorkspaceView.h"
#include "workspace/panel/WorkspaceWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

namespace {

using namespace vmtest;

class ControllerOnX11 : public ViewModelFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X display of the test script";
        m_defaults = openUserDefaults(m_dir.filePath(QStringLiteral("defaults.json")));
        m_controller = std::make_unique<WorkspaceWindowController>(*m_model, WorkspaceFrameMemory(m_defaults.get()),
                                                                   *m_services.overlay, *m_services.desktopSettings);
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRectF visible(screen->availableGeometry());
        // A notch on the right edge, halfway down.
        const QRectF notch(visible.right() - 40, visible.center().y() - 100, 40, 200);
        m_controller->notchGeometry = [screen, notch, visible] {
            return std::optional<WorkspaceWindowController::NotchGeometry>(
                WorkspaceWindowController::NotchGeometry{NotchEdge::Right, notch, screen, visible});
        };
    }

    void TearDown() override { m_controller.reset(); }

    QString windowID() const { return QString::number(m_controller->panel()->winId()); }

    // Lets the window manager's answers to everything asked so far arrive: a round trip
    // through xdotool, then the events it caused.
    void settle()
    {
        testsupport::xdotool({QStringLiteral("getwindowgeometry"), windowID()});
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    std::unique_ptr<QSettings> m_defaults;
    std::unique_ptr<WorkspaceWindowController> m_controller;
};

TEST_F(ControllerOnX11, aHandMoveDetachesAndIsStoredOwnPlacementsAreNot)
{
    m_controller->show();
    WorkspacePanel* panel = m_controller->panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    settle();
    EXPECT_FALSE(m_controller->isDetached());
    EXPECT_FALSE(m_defaults->contains(QLatin1String(WorkspaceFrameMemory::dockedKey)));

    const QRect placed = panel->geometry();
    ASSERT_TRUE(testsupport::xdotool({QStringLiteral("windowmove"), windowID(), QString::number(placed.x() - 120),
                                      QString::number(placed.y() + 30)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_controller->isDetached(); }, 5000));
    // The window manager may report the move more than once: all of it is the hand move's.
    settle();
    EXPECT_EQ(m_defaults->value(QLatin1String(WorkspaceFrameMemory::dockedKey)).toString(),
              WorkspaceFrameMemory::sizeText(QSizeF(panel->size())));

    // Shown again, the panel is placed anew; that placement is not taken for the user's.
    m_defaults->remove(QLatin1String(WorkspaceFrameMemory::dockedKey));
    m_controller->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->geometry().topLeft() == placed.topLeft(); }, 5000));
    settle();
    EXPECT_FALSE(m_controller->isDetached());
    EXPECT_FALSE(m_defaults->contains(QLatin1String(WorkspaceFrameMemory::dockedKey)));
}

// At a level with agent rows above "NOTES", a click on a note far down selects it and the
// list stays where it is (the row in view), and a double click edits the note under the
// pointer: both through the X server's own pointer.
TEST_F(ControllerOnX11, aNoteFarDownStaysInViewWhenClickedAndADoubleClickEditsIt)
{
    NoteList notes;
    for (int i = 0; i < 30; ++i)
        notes.append(scoped(QStringLiteral("note %1").arg(i), QStringLiteral("claude")));
    seed(notes);
    ProjectEntry project;
    project.path = QStringLiteral("/work/app");
    project.threads = {ThreadEntry{QStringLiteral("claude:t"), QStringLiteral("A thread"), QDateTime::currentDateTimeUtc(),
                                   std::nullopt, std::nullopt, std::nullopt}};
    m_model->setTree({{QStringLiteral("claude"), {project}}});
    m_model->showScope(scopeAt(QStringLiteral("claude")));

    m_controller->show();
    WorkspacePanel* panel = m_controller->panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    settle();
    WorkspaceList* list = m_controller->view()->list();
    ASSERT_EQ(list->content(), WorkspaceList::Content::browse);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Far down, but not at the end (where a change of the list's height would move it).
    bar->setValue(bar->maximum() - 60);
    settle();

    // The note in the middle of the list area.
    QUuid target;
    const int middle = bar->value() + list->viewport()->height() / 2;
    for (int i = 0; i < 30 && target.isNull(); ++i) {
        const QUuid id = idOf(QStringLiteral("note %1").arg(i));
        if (QWidget* row = list->rowFor(id); row && row->y() <= middle && middle < row->y() + row->height())
            target = id;
    }
    ASSERT_FALSE(target.isNull());
    const auto rowCentre = [&] {
        QWidget* row = list->rowFor(target);
        return row ? row->mapToGlobal(row->rect().center()) : QPoint(-1, -1);
    };
    const auto inView = [&] {
        QWidget* row = list->rowFor(target);
        if (!row)
            return false;
        const QRect shown(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
        return list->viewport()->rect().contains(shown);
    };
    ASSERT_TRUE(inView());
    const int scrolled = bar->value();
    QPoint centre = rowCentre();
    ASSERT_TRUE(testsupport::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                                      QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_model->selection() == NoteSelection{target}; }, 5000));
    settle();
    EXPECT_TRUE(inView());
    EXPECT_EQ(bar->value(), scrolled);

    centre = rowCentre();
    ASSERT_TRUE(testsupport::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                                      QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                                      QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"),
                                      QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_model->editingID().has_value(); }, 5000));
    EXPECT_EQ(m_model->editingID(), std::optional<QUuid>(target));
    settle();
    auto* row = qobject_cast<NoteRow*>(list->rowFor(target));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isEditing());
    // The editor may grow the row past the bottom edge; its top stays in view.
    const QPoint top = row->mapTo(list->viewport(), QPoint(0, 0));
    EXPECT_TRUE(list->viewport()->rect().contains(top));
}

} // namespace
