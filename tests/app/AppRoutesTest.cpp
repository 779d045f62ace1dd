// The routes a person takes between the notch, the tray panel, the settings and the notes
// workspace, each driven through the real widgets of the composed app; and a walk over
// every callback of those components that fails on one the composition left unset.

#include "ClaudeLaunch.h"
#include "app/SettingsWiring.h"
#include "app/ShelfWiring.h"
#include "app/StatusItemWiring.h"
#include "app/WorkspaceWiring.h"

#include "core/Preferences.h"
#include "input/NoteSound.h"
#include "inputviews/CaptureSettingsSection.h"
#include "tray/MenuBarPanelController.h"
#include "tray/MenuBarPanelModel.h"
#include "tray/MenuBarPanelParts.h"
#include "tray/MenuBarPanelView.h"
#include "notch/NotchPanel.h"
#include "notch/NotchPanelGeometry.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindowController.h"
#include "shelf/ShelfViewModel.h"
#include "shelf/ShelfWindowController.h"
#include "workspace/WorkspaceViewModel.h"
#include "workspace/WorkspaceWindowController.h"
#include "notes/WorkspaceStore.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCursor>
#include <QSignalSpy>
#include <QTest>

namespace {

class AppRoutesTest : public ::testing::Test, protected ClaudeLaunch {
protected:
    void launch() { ClaudeLaunch::launch(); }

    // Moves the pointer to a panel point and lets the notch's pointer tick see it.
    void pointAt(QPointF panelPoint)
    {
        NotchWindowController& notch = *delegate->notchController();
        QCursor::setPos(notch.panel()->geometry().topLeft() + (panelPoint * notch.model()->displayScale()).toPoint());
        services.timers->fire(NotchWindowController::cursorInterval);
        services.timers->fire(NotchWindowController::fanOutDelay);
    }
};

template <typename Callback>
void expectInstalled(const char* owner, const char* name, const Callback& callback)
{
    EXPECT_TRUE(bool(callback)) << owner << "::" << name << " is not installed";
}

} // namespace

TEST_F(AppRoutesTest, EveryCallbackOfTheNotchTrayPanelWorkspaceAndShelfIsInstalled)
{
    launch();
#define INSTALLED(owner, object, field) expectInstalled(owner, #field, (object).field)
    NotchWindowController& notch = *delegate->notchController();
    INSTALLED("NotchWindowController", notch, onRefresh);
    INSTALLED("NotchWindowController", notch, onRefreshProvider);
    INSTALLED("NotchWindowController", notch, onSignInProvider);
    INSTALLED("NotchWindowController", notch, onReauthorizeProvider);
    INSTALLED("NotchWindowController", notch, onOpenSettings);
    INSTALLED("NotchWindowController", notch, onOpenNotes);
    INSTALLED("NotchWindowController", notch, onShelfOpen);
    INSTALLED("NotchWindowController", notch, spacesMenuProvider);
    INSTALLED("NotchWindowController", notch, onToggleWorkspace);
    INSTALLED("NotchWindowController", notch, onRelocated);
    INSTALLED("NotchWindowController", notch, onExplore);
    INSTALLED("NotchWindowController", notch, onQuit);
    INSTALLED("NotchWindowController", notch, canReadDrag);
    INSTALLED("NotchWindowController", notch, onDropOnRing);
    INSTALLED("NotchWindowController", notch, onDropOnThread);
    INSTALLED("NotchWindowController", notch, onDropOnShelf);
    INSTALLED("NotchWindowController", notch, dropDestinationProvider);

    MenuBarPanelModel& tray = delegate->statusItem()->model();
    INSTALLED("MenuBarPanelModel", tray, spacesEnabled);
    INSTALLED("MenuBarPanelModel", tray, onOpenSettings);
    INSTALLED("MenuBarPanelModel", tray, onExplore);
    INSTALLED("MenuBarPanelModel", tray, onOpenNotes);
    INSTALLED("MenuBarPanelModel", tray, onSignIn);
    INSTALLED("MenuBarPanelModel", tray, onOpenDay);
    INSTALLED("MenuBarPanelModel", tray, onDismiss);
    INSTALLED("MenuBarPanelModel", tray, onQuit);

    // The panel's drop target answers for drops in flight once the panel exists.
    delegate->workspace()->controller().show();
    WorkspaceViewModel& notes = delegate->workspace()->viewModel();
    INSTALLED("WorkspaceViewModel", notes, onSend);
    INSTALLED("WorkspaceViewModel", notes, onRequestPermission);
    INSTALLED("WorkspaceViewModel", notes, onShowWelcome);
    INSTALLED("WorkspaceViewModel", notes, onOpenSession);
    INSTALLED("WorkspaceViewModel", notes, onClose);
    INSTALLED("WorkspaceViewModel", notes, isDropPending);
    INSTALLED("WorkspaceViewModel", notes, onDroppedFilesImported);
    WorkspaceWindowController& panel = delegate->workspace()->controller();
    INSTALLED("WorkspaceWindowController", panel, notchGeometry);
    INSTALLED("WorkspaceWindowController", panel, anchorFor);
    INSTALLED("WorkspaceWindowController", panel, onVisibilityChange);
    INSTALLED("WorkspaceWindowController", panel, onDropped);
    INSTALLED("WorkspaceWindowController", panel, frontmostApplication);

    ShelfViewModel& shelf = delegate->shelf()->model();
    INSTALLED("ShelfViewModel", shelf, onFile);
    INSTALLED("ShelfViewModel", shelf, onRemove);
    INSTALLED("ShelfViewModel", shelf, onClose);
    ShelfWindowController& shelfWindow = delegate->shelf()->window();
    INSTALLED("ShelfWindowController", shelfWindow, anchorFor);
    INSTALLED("ShelfWindowController", shelfWindow, onVisibilityChange);
    INSTALLED("ShelfWindowController", shelfWindow, onDrop);
    INSTALLED("ShelfWindowController", shelfWindow, onOpenFolder);
#undef INSTALLED
}

// Hover a ring, move onto its card's "Notes" row and click: the workspace shows that
// provider's notes, and nothing narrower.
TEST_F(AppRoutesTest, TheNotesRowOfARingCardShowsTheProvidersNotes)
{
    launch();
    const int ring = claudeRing();
    ASSERT_GE(ring, 0) << "the Claude reading never showed";
    NotchWindowController& notch = *delegate->notchController();
    NotchViewModel& model = *notch.model();
    ASSERT_NE(notch.panel(), nullptr);

    pointAt(notch.panelGeometry().collapsedHitRect().center());
    ASSERT_TRUE(model.isExpanded());
    pointAt(notch.panelGeometry().point(model.ringCenter(ring), model.notchDepth() / 2));
    ASSERT_EQ(model.hoveredIndex(), ring);
    const std::optional<QRectF> card = notch.panelGeometry().cardRect(ring);
    const std::optional<QRectF> row = model.cardMetrics(ring).notesRow;
    ASSERT_TRUE(card && row) << "the card shows no Notes row";
    // The card may be drawn larger than the strip (many rings on a small screen).
    const QPointF onRow = card->topLeft() + row->center() * model.cardZoom();
    pointAt(onRow);
    ASSERT_EQ(model.hoveredIndex(), ring) << "the card closed on the way to its Notes row";

    WorkspaceWindowController& workspace = delegate->workspace()->controller();
    ASSERT_FALSE(workspace.isShowing());
    QTest::mouseClick(notch.panel(), Qt::LeftButton, {}, (onRow * model.displayScale()).toPoint());
    ASSERT_TRUE(workspace.isShowing());
    const NoteScope scope = delegate->workspace()->store().activeScope();
    EXPECT_EQ(scope.providerID, QStringLiteral("claude"));
    EXPECT_EQ(scope.providerName, model.snapshots().at(ring).displayName);
    EXPECT_FALSE(scope.projectPath);
    EXPECT_FALSE(scope.threadID);
}

// The tray panel's tile of a signed-in provider opens its notes, and the panel closes.
TEST_F(AppRoutesTest, ATrayPanelTileShowsTheProvidersNotes)
{
    launch();
    ASSERT_GE(claudeRing(), 0);
    MenuBarPanelController& panel = delegate->statusItem()->panel();
    panel.show(QRect(600, 0, 24, 24));
    ASSERT_TRUE(panel.isShowing());
    ASSERT_NE(panel.view(), nullptr);
    ProviderTile* claudeTile = nullptr;
    for (ProviderTile* tile : panel.view()->providerRows()->findChildren<ProviderTile*>())
        if (tile->snapshot().id == QStringLiteral("claude"))
            claudeTile = tile;
    ASSERT_NE(claudeTile, nullptr);
    QTest::mouseClick(claudeTile, Qt::LeftButton, {}, claudeTile->rect().center());
    WorkspaceWindowController& workspace = delegate->workspace()->controller();
    ASSERT_TRUE(workspace.isShowing());
    EXPECT_EQ(delegate->workspace()->store().activeScope().providerID, QStringLiteral("claude"));
    EXPECT_FALSE(panel.isShowing());
}

// "New note sound" chosen on the settings' Workspace page is the sound a typed note plays.
TEST_F(AppRoutesTest, TheNewNoteSoundChosenInTheSettingsIsTheOnePlayed)
{
    launch();
    delegate->showSettings();
    SettingsWindowController& settings = delegate->settingsWiring()->settings();
    ASSERT_NE(settings.view(), nullptr);
    auto* section = settings.view()->page(SettingsTab::Workspace)->findChild<input::CaptureSettingsSection*>();
    ASSERT_NE(section, nullptr);
    QComboBox* picker = section->newNoteSoundPicker();
    const int bottle = picker->findText(QStringLiteral("Bottle"));
    ASSERT_GE(bottle, 0);
    picker->setCurrentIndex(bottle);
    EXPECT_EQ(delegate->preferences()->newNoteSound(), QStringLiteral("bottle"));

    delegate->workspace()->controller().show();
    QWidget* composer = delegate->workspace()->controller().panel()->findChild<QWidget*>(QStringLiteral("composer"));
    ASSERT_NE(composer, nullptr);
    composer->setFocus();
    QTest::keyClicks(composer, QStringLiteral("a note with a sound"));
    QTest::keyClick(composer, Qt::Key_Return);
    ASSERT_EQ(delegate->workspace()->store().notes().size(), 1);
    EXPECT_EQ(services.sounds->played, QStringList{input::themeSoundName(input::NoteSound::bottle)});
}
