// The workspace panel on a real X server with a window manager (Xvfb and openbox under
// the test script): the window system reports every frame change after the fact, the
// controller's own placements included; only a move the user made detaches the panel.

#include "ViewModelFixture.h"

#include "support/X11Desktop.h"
#include "core/UserDefaults.h"
#include "workspace/panel/WorkspacePanel.h"
#include "workspace/panel/WorkspaceWindowController.h"

#include <QGuiApplication>
#include <QScreen>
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

} // namespace
