// In the composed app: a note sent from the panel moves the panel to the agent's
// conversation, where that note is not shown. Opened again, the panel holds no selection,
// shows no send bar, and Ctrl+Return sends nothing a second time.

#include "RoutingFixture.h"

#include "app/AppDelegate.h"
#include "app/WorkspaceWiring.h"
#include "workspace/WorkspacePanel.h"
#include "workspace/WorkspaceView.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindowController.h"
#include "notch/NotchPrinters.h"

#include <QApplication>
#include <QTest>

#include <unistd.h>

namespace {

using capture::SendDestination;

const qint32 kSelf = qint32(getpid());
const SendDestination kLiveSession{QStringLiteral("session:claude.1"), QStringLiteral("Fix the login"),
                                   ProviderGlyph::Claude, true, QStringLiteral("claude"),
                                   QStringLiteral("claude.1")};

TEST(SendKeepsPlaceTest, AfterASendTheNoteOutOfSightIsNotSelectedAndCtrlReturnSendsNothing)
{
    RoutingRig rig;
    AppDelegate delegate(rig.appEnvironment());
    delegate.applicationDidFinishLaunching();
    rig.services.windows->list = {{31, kSelf, 0, QStringLiteral("XTerm")}};
    rig.services.frontWindow->active = platform::AppWindow{31, kSelf, QStringLiteral("XTerm"), QStringLiteral("xterm")};
    delegate.notchModel()->setSessions({{QStringLiteral("claude"),
                                         {RoutingRig::session("claude.1", "Fix the login", "claude:wA", kSelf,
                                                              QStringLiteral("/work/app/"))}}});
    WorkspaceWiring& workspace = *delegate.workspace();
    WorkspaceViewModel& model = workspace.viewModel();
    WorkspaceWindowController& controller = workspace.controller();
    const Note note = workspace.store().addNote(QStringLiteral("hand this over"), std::nullopt, {}, NoteScope{},
                                                QDateTime::currentDateTimeUtc());

    controller.show();
    ASSERT_TRUE(controller.isShowing());
    model.setDestinations({kLiveSession});
    model.select(note.id, false, false);
    QApplication::processEvents();
    ASSERT_TRUE(controller.view()->sendBlock()->isVisibleTo(controller.view()));

    // Ctrl+Return sends the selected note: the agent's window comes forward, the panel
    // hides, and its scope becomes the agent's conversation.
    QTest::keyClick(controller.panel(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(rig.services.windows->activated, QList<std::uint32_t>{31});
    EXPECT_FALSE(controller.isShowing());
    ASSERT_EQ(workspace.store().activeScope().threadID, QStringLiteral("claude:wA"));

    // Opened again: the note is not in this conversation, so it is not selected.
    rig.services.windows->activated.clear();
    controller.show();
    model.setDestinations({kLiveSession});
    QApplication::processEvents();
    EXPECT_TRUE(model.selection().isEmpty());
    EXPECT_FALSE(model.sendText());
    EXPECT_FALSE(controller.view()->sendBlock()->isVisibleTo(controller.view()));

    const std::optional<NotchMoment> before = delegate.notchModel()->moment();
    QTest::keyClick(controller.panel(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(rig.services.windows->activated.isEmpty());
    EXPECT_TRUE(controller.isShowing());
    EXPECT_EQ(delegate.notchModel()->moment(), before);

    // Back in the whole workspace the note is shown and still selected from before.
    model.showScope(NoteScope{});
    EXPECT_EQ(model.selection(), NoteSelection{note.id});
    delegate.applicationWillTerminate();
}

} // namespace
