#include "RoutingFixture.h"

#include "app/AppDelegate.h"
#include "app/SettingsWiring.h"
#include "app/WorkspaceWiring.h"
#include "app/CaptureRouting.h"
#include "catalog/ProjectCatalog.h"
#include "settings/SettingsWindowController.h"
#include "workspace/WorkspaceWindowController.h"
#include "notch/NotchPrinters.h"

#include <QApplication>
#include <QWidget>

#include <unistd.h>

using capture::CaptureController;
using Failure = CaptureController::Failure;

namespace {

const QString kDot = QString::fromUtf8(" \u00b7 ");

struct CaptureRig : RoutingRig {
    ProjectCatalog catalog{QList<ProjectCatalog::HistorySource>{}, *services.timers};
    bool hasCatalog = true;
    int settingsShown = 0;
    int workspaceShown = 0;
    QList<bool> shortcut;
    std::unique_ptr<CaptureRouting> routing;

    CaptureRig()
    {
        CaptureRouting::Targets targets;
        targets.notch = &notch;
        targets.catalog = [this] { return hasCatalog ? &catalog : nullptr; };
        targets.showSettings = [this] { ++settingsShown; };
        targets.showWorkspace = [this] { ++workspaceShown; };
        targets.setCaptureShortcut = [this](bool on) { shortcut.append(on); };
        routing = std::make_unique<CaptureRouting>(
            CaptureRouting::Platform{*services.frontWindow, *services.selection, *services.pasteboard, *services.keys,
                                     *services.sounds, *services.timers, *services.clock},
            store, permission, preferences, std::move(targets));
    }

    // The app in front has this text selected.
    void select(const platform::AppWindow& app, const QString& text)
    {
        services.frontWindow->active = app;
        services.selection->owner = app.window;
        services.selection->selected = text;
    }

    bool ringClick(const char* id, const char* name, ProviderGlyph glyph)
    {
        ProviderSnapshot snapshot;
        snapshot.id = QString::fromLatin1(id);
        snapshot.displayName = QString::fromLatin1(name);
        snapshot.glyph = glyph;
        return notch.onRingClicked && notch.onRingClicked(snapshot);
    }
};

const platform::AppWindow terminal{7, qint32(getpid()), QStringLiteral("XTerm"), QStringLiteral("xterm")};
const platform::AppWindow editor{8, 4242, QStringLiteral("Gedit"), QStringLiteral("gedit")};
const platform::AppWindow cursorApp{9, 4343, QStringLiteral("Cursor"), QStringLiteral("cursor")};

TEST(CaptureRoutingTest, ACaptureInAnAgentsTerminalGoesToItsConversation)
{
    CaptureRig rig;
    // The agent runs inside the terminal in front (here: this very process).
    rig.notch.model()->setSessions({{QStringLiteral("claude"),
                                     {RoutingRig::session("claude.1", "Fix the login", "claude:t1", qint32(getpid()),
                                                          QStringLiteral("/work/app/"))}}});
    rig.select(terminal, QStringLiteral("\n\n  the failing test  \nsecond line"));

    rig.routing->controller().capture();

    ASSERT_EQ(rig.store.notes().size(), 1);
    const Note& note = rig.store.notes().first();
    EXPECT_EQ(note.providerID, QStringLiteral("claude"));
    EXPECT_EQ(note.providerName, QStringLiteral("claude")); // no usage store: the id
    EXPECT_EQ(note.projectPath, QStringLiteral("/work/app"));
    EXPECT_EQ(note.threadID, QStringLiteral("claude:t1"));
    EXPECT_EQ(note.threadName, QStringLiteral("Fix the login")); // the catalog does not know it
    EXPECT_EQ(rig.store.activeScope().threadID, QStringLiteral("claude:t1"));
    EXPECT_EQ(rig.title(), QStringLiteral("Captured from XTerm"));
    EXPECT_EQ(rig.detail(), QStringLiteral("Fix the login") + kDot + QStringLiteral("the failing test") + kDot
                                + QStringLiteral("click a ring to move it"));
    EXPECT_EQ(rig.moment()->mark, NotchMoment::Mark::symbol(QStringLiteral("text.badge.plus")));
}

TEST(CaptureRoutingTest, AFreshCaptureMovesWithARingClickForEightSeconds)
{
    {
        CaptureRig rig;
        rig.select(editor, QStringLiteral("an idea"));
        rig.routing->controller().capture();
        EXPECT_EQ(rig.detail(), QStringLiteral("an idea") + kDot + QStringLiteral("click a ring to move it"));
        rig.services.clock->advance(7900);
        EXPECT_TRUE(rig.ringClick("codex", "Codex", ProviderGlyph::OpenAI));
        EXPECT_EQ(rig.store.notes().first().providerID, QStringLiteral("codex"));
        EXPECT_EQ(rig.store.activeScope().providerID, QStringLiteral("codex"));
        EXPECT_EQ(rig.title(), QStringLiteral("Moved to Codex"));
        EXPECT_EQ(rig.detail(), QStringLiteral("Codex"));
        EXPECT_FALSE(rig.ringClick("codex", "Codex", ProviderGlyph::OpenAI)); // only once
    }
    struct Case {
        const char* name;
        std::function<void(CaptureRig&)> between;
    };
    const Case refused[] = {
        {"eight seconds later", [](CaptureRig& rig) { rig.services.clock->advance(8000); }},
        {"without a catalog", [](CaptureRig& rig) { rig.hasCatalog = false; }},
        {"the note was deleted",
         [](CaptureRig& rig) { rig.store.deleteNotes({rig.store.notes().first().id}); }},
    };
    for (const Case& c : refused) {
        CaptureRig rig;
        rig.select(editor, QStringLiteral("an idea"));
        rig.routing->controller().capture();
        c.between(rig);
        EXPECT_FALSE(rig.ringClick("codex", "Codex", ProviderGlyph::OpenAI)) << c.name;
        EXPECT_EQ(rig.title(), QStringLiteral("Captured from Gedit")) << c.name;
    }
    // From an agent's own desktop app: its mark, no hint, nothing to move.
    CaptureRig rig;
    rig.select(cursorApp, QString(60, QLatin1Char('x')));
    rig.routing->controller().capture();
    EXPECT_EQ(rig.moment()->mark, NotchMoment::Mark::provider(ProviderGlyph::Cursor));
    EXPECT_EQ(rig.detail(), QString(47, QLatin1Char('x')) + QString::fromUtf8("\u2026"));
    EXPECT_FALSE(rig.ringClick("codex", "Codex", ProviderGlyph::OpenAI));
}

TEST(CaptureRoutingTest, EachFailureHasItsMomentAndFollowUp)
{
    struct Case {
        Failure failure;
        QString title;
        QString detail;
        int settings;
        int workspace;
    };
    const Case cases[] = {
        {Failure::notTrusted, QStringLiteral("Capture needs access"), QStringLiteral("Check keyboard access in settings"), 1, 0},
        {Failure::nothingSelected, QStringLiteral("Nothing selected"), QStringLiteral("Select some text, then tap again"), 0, 0},
        {Failure::storageUnavailable, QStringLiteral("Notes could not be saved"),
         QStringLiteral("Open the workspace to review the storage issue"), 0, 1},
        {Failure::busy, QString(), QString(), 0, 0},
        {Failure::ownPanel, QString(), QString(), 0, 0},
    };
    for (const Case& c : cases) {
        CaptureRig rig;
        rig.routing->presentCaptureFailure(c.failure);
        EXPECT_EQ(rig.title(), c.title) << capture::failureName(c.failure).toStdString();
        EXPECT_EQ(rig.detail(), c.detail);
        EXPECT_EQ(rig.settingsShown, c.settings);
        EXPECT_EQ(rig.workspaceShown, c.workspace);
    }
}

TEST(CaptureRoutingTest, PreferencesDriveTheShortcutTheFallbackTheSoundAndTheStatus)
{
    CaptureRig rig;
    EXPECT_EQ(rig.shortcut, QList<bool>{rig.preferences.captureEnabled()});
    rig.shortcut.clear();
    rig.trusted = false;
    rig.permission.refresh();
    rig.preferences.setCaptureEnabled(true);
    EXPECT_EQ(rig.shortcut, QList<bool>{true});
    EXPECT_EQ(rig.routing->status(), CaptureRouting::Status::needsPermission);
    rig.trusted = true;
    rig.permission.refresh();
    EXPECT_EQ(rig.routing->status(), CaptureRouting::Status::ready);
    rig.preferences.setCaptureEnabled(false);
    EXPECT_EQ(rig.routing->status(), CaptureRouting::Status::off);

    rig.preferences.setCaptureClipboardFallback(false);
    EXPECT_FALSE(rig.routing->controller().usesClipboardFallback);
    rig.preferences.setCaptureSound(QStringLiteral("purr"));
    EXPECT_EQ(rig.routing->controller().sound, input::NoteSound::purr);
}

TEST(CaptureRoutingTest, TheCaptureShortcutAddsTheSelectionAsANote)
{
    RoutingRig rig; // its home and doubles; the delegate builds its own components
    AppDelegate delegate(rig.appEnvironment());
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(delegate.workspace(), nullptr);
    rig.services.frontWindow->active = editor;
    rig.services.selection->owner = editor.window;
    rig.services.selection->selected = QStringLiteral("worth keeping");

    delegate.performShortcut(input::ShortcutCommand::capture);

    ASSERT_EQ(delegate.workspace()->store().notes().size(), 1);
    EXPECT_EQ(delegate.workspace()->store().notes().first().text, QStringLiteral("worth keeping"));
    ASSERT_TRUE(delegate.notchModel()->moment());
    EXPECT_EQ(delegate.notchModel()->moment()->title, QStringLiteral("Captured from Gedit"));
    delegate.applicationWillTerminate();
}


// In the app, a capture without key access shows its moment and then the settings, where
// access is checked again.
TEST(CaptureRoutingTest, InTheAppACaptureWithoutKeyAccessOpensTheSettings)
{
    RoutingRig rig;
    rig.services.keyAccess->set({true, false, false, false});
    AppDelegate delegate(rig.appEnvironment());
    delegate.applicationDidFinishLaunching();
    rig.services.frontWindow->active = editor;
    rig.services.selection->owner = editor.window;
    rig.services.selection->selected = QStringLiteral("worth keeping");
    QWidget* settings = delegate.settingsWiring()->settings().window();
    ASSERT_FALSE(settings && settings->isVisible());

    delegate.performShortcut(input::ShortcutCommand::capture);

    EXPECT_TRUE(delegate.workspace()->store().notes().isEmpty());
    ASSERT_TRUE(delegate.notchModel()->moment());
    EXPECT_EQ(delegate.notchModel()->moment()->title, QStringLiteral("Capture needs access"));
    settings = delegate.settingsWiring()->settings().window();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    delegate.applicationWillTerminate();
}


// A capture while the workspace panel has the keyboard takes nothing and says nothing: the
// selection there is the user's own note.
TEST(CaptureRoutingTest, InTheAppNothingIsCapturedWhileThePanelHasTheKeyboard)
{
    RoutingRig rig;
    AppDelegate delegate(rig.appEnvironment());
    delegate.applicationDidFinishLaunching();
    rig.services.frontWindow->active = editor;
    rig.services.selection->owner = editor.window;
    rig.services.selection->selected = QStringLiteral("worth keeping");
    WorkspaceWindowController& panel = delegate.workspace()->controller();
    panel.show();
    ASSERT_NE(panel.panel(), nullptr);
    QApplication::setActiveWindow(panel.panel());
    ASSERT_EQ(QApplication::activeWindow(), panel.panel());

    delegate.performShortcut(input::ShortcutCommand::capture);

    EXPECT_TRUE(delegate.workspace()->store().notes().isEmpty());
    EXPECT_FALSE(delegate.notchModel()->moment());
    delegate.applicationWillTerminate();
}

} // namespace
