#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"

#include "core/Preferences.h"
#include "input/AccessibilityPermission.h"
#include "input/ShortcutService.h"
#include "notch/NotchPanel.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/OverlayWindows.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "support/TempHome.h"
#include "usage/UsageStore.h"
#include "app/WorkspaceWiring.h"
#include "workspace/WorkspaceWindowController.h"
#include "usage/UsagePrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

struct Launch {
    explicit Launch(QProcessEnvironment extra = {}) : variables(std::move(extra)) {}
    QProcessEnvironment variables;
    TempHome home;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;
    int beeps = 0;

    AppEnvironment environment(const QString& demo = {})
    {
        AppEnvironment env = testAppEnvironment(services, home.path(), defaults.get());
        env.variables = variables;
        if (!demo.isNull())
            env.variables.insert(QStringLiteral("TALLYVANE_DEMO"), demo);
        env.beep = [this] { ++beeps; };
        return env;
    }
};

} // namespace

TEST(AppDelegateTest, DemonstrationShowsDemoReadingsAndAMomentWithoutReadingProviders)
{
    Launch launch;
    AppDelegate delegate(launch.environment(QStringLiteral("1")));
    delegate.applicationDidFinishLaunching();

    ASSERT_NE(delegate.notchModel(), nullptr);
    EXPECT_EQ(delegate.notchModel()->snapshots().size(), 3);
    ASSERT_NE(delegate.notchController(), nullptr);
    EXPECT_TRUE(delegate.notchController()->isObserving());
    ASSERT_NE(delegate.notchController()->panel(), nullptr);
    EXPECT_TRUE(delegate.notchController()->panel()->isVisible());
    EXPECT_EQ(delegate.store(), nullptr);
    EXPECT_EQ(delegate.preferences(), nullptr);
    EXPECT_EQ(delegate.statusItem(), nullptr);
    EXPECT_EQ(delegate.ledger(), nullptr);
    EXPECT_EQ(delegate.workspace(), nullptr);
    EXPECT_FALSE(launch.defaults->contains(QStringLiteral("hasLaunchedBefore")));
    EXPECT_EQ(delegate.monitors().size(), 5u);

    QSignalSpy moment(delegate.notchModel(), &NotchViewModel::momentChanged);
    // The Codex monitor polls every 2 s too, so the demo moment is one of the timers fired.
    EXPECT_GE(launch.services.timers->fire(std::chrono::milliseconds(AppDelegate::kDemoMomentDelayMs)), 1);
    ASSERT_EQ(moment.count(), 1);
    ASSERT_TRUE(delegate.notchModel()->moment().has_value());
    EXPECT_EQ(delegate.notchModel()->moment()->title, QStringLiteral("Space 3"));
    EXPECT_EQ(delegate.notchModel()->moment()->detail, QString::fromUtf8("Terminal \xC2\xB7 myrepo"));

    // Nothing can be lost in the demonstration: quitting needs no question.
    EXPECT_EQ(delegate.shouldTerminate(), TerminateReply::Now);
}

TEST(AppDelegateTest, OnlyExactlyOneStartsTheDemonstration)
{
    for (const QString& value : {QStringLiteral("true"), QStringLiteral("01"), QStringLiteral("1 ")}) {
        Launch launch;
        AppDelegate delegate(launch.environment(value));
        delegate.applicationDidFinishLaunching();
        EXPECT_NE(delegate.store(), nullptr) << value.toStdString();
        EXPECT_NE(delegate.preferences(), nullptr);
        delegate.applicationWillTerminate();
    }
}

TEST(AppDelegateTest, NormalLaunchWiresPreferencesStoreAndNotch)
{
    Launch launch;
    launch.defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("left"));
    launch.defaults->setValue(QStringLiteral("hiddenProviders"), QStringList{QStringLiteral("claude")});
    AppDelegate delegate(launch.environment());
    delegate.applicationDidFinishLaunching();

    ASSERT_NE(delegate.store(), nullptr);
    EXPECT_TRUE(delegate.store()->isStarted());
    EXPECT_EQ(delegate.notchModel()->edge(), NotchEdge::Left);
    EXPECT_TRUE(delegate.store()->disconnected().contains(QStringLiteral("claude")));
    EXPECT_TRUE(delegate.preferences()->isFirstLaunch());

    // A preference changed later reaches the store.
    delegate.preferences()->setDisconnectedProviders({});
    EXPECT_TRUE(delegate.store()->disconnected().isEmpty());

    // The notch follows the store's readings, on screen at the saved edge.
    EXPECT_EQ(delegate.notchModel()->snapshots(), delegate.store()->snapshots());
    ASSERT_NE(delegate.notchController()->panel(), nullptr);
    EXPECT_TRUE(delegate.notchController()->panel()->isVisible());
    EXPECT_GT(launch.services.overlay->prepareCount, 0);

    // The session monitors run; each one's sessions reach the notch under its name.
    for (const char* name : {"cursor", "codex", "gemini", "grok", "claude"}) {
        EXPECT_EQ(delegate.monitors().count(QLatin1String(name)), 1u) << name;
        EXPECT_TRUE(delegate.notchModel()->sessions().contains(QLatin1String(name))) << name;
    }
    EXPECT_FALSE(anyAgentBusy(delegate.monitors()));

    // Visibility and edge preferences follow their changes.
    delegate.preferences()->setNotchVisibility(QStringLiteral("hidden"));
    EXPECT_FALSE(delegate.notchController()->panel()->isVisible());
    delegate.preferences()->setNotchVisibility(QStringLiteral("alwaysShow"));
    EXPECT_TRUE(delegate.notchController()->panel()->isVisible());
    EXPECT_TRUE(delegate.notchModel()->isAlwaysOn());

    // Nothing unsaved: quitting asks nothing; stopping ends the store's schedule.
    EXPECT_EQ(delegate.shouldTerminate(), TerminateReply::Now);
    delegate.applicationWillTerminate();
    EXPECT_FALSE(delegate.store()->isStarted());
    EXPECT_FALSE(delegate.notchController()->isObserving());
}

TEST(AppDelegateTest, SavedHiddenVisibilityKeepsTheNotchOffScreen)
{
    Launch launch;
    launch.defaults->setValue(QStringLiteral("notchVisibility"), QStringLiteral("hidden"));
    AppDelegate delegate(launch.environment());
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(delegate.notchController()->panel(), nullptr);
    EXPECT_FALSE(delegate.notchController()->panel()->isVisible());
    delegate.applicationWillTerminate();
}

TEST(AppDelegateTest, ShortcutsRunForTheLifeOfTheAppAndRefusedCommandsBeep)
{
    Launch launch;
    AppDelegate delegate(launch.environment());
    delegate.applicationDidFinishLaunching();

    ASSERT_NE(delegate.shortcutService(), nullptr);
    EXPECT_TRUE(delegate.shortcutService()->isStarted());

    // Without a running Space coordinator every Space command is refused with one beep.
    delegate.performShortcut(input::ShortcutCommand::spaceLeft);
    delegate.performShortcut(input::ShortcutCommand::space10);
    EXPECT_EQ(launch.beeps, 2);

    delegate.applicationWillTerminate();
    EXPECT_FALSE(delegate.shortcutService()->isStarted());
}

TEST(AppDelegateTest, DemoWorkspaceOpensThePanelAfterThreeSecondsOnlyWhenThereIsOne)
{
    for (const bool demonstration : {false, true}) {
        SCOPED_TRACE(demonstration);
        QProcessEnvironment variables;
        variables.insert(QStringLiteral("TALLYVANE_DEMO_WORKSPACE"), QStringLiteral("1"));
        // No web-session site exists, so a discovery address finds nothing to load.
        variables.insert(QStringLiteral("TALLYVANE_DISCOVER"), QStringLiteral("https://example.com/"));
        Launch launch(variables);
        AppDelegate delegate(launch.environment(demonstration ? QStringLiteral("1") : QString()));
        delegate.applicationDidFinishLaunching();

        EXPECT_EQ(launch.services.timers->count(AppDelegate::kDiscoveryWait), 0);
        EXPECT_GE(launch.services.timers->count(std::chrono::milliseconds(AppDelegate::kDemoWorkspaceDelayMs)), 1);
        if (!demonstration) {
            ASSERT_FALSE(delegate.workspace()->controller().isShowing());
        }
        launch.services.timers->fire(std::chrono::milliseconds(AppDelegate::kDemoWorkspaceDelayMs));
        if (demonstration) {
            EXPECT_EQ(delegate.workspace(), nullptr);
        } else {
            EXPECT_TRUE(delegate.workspace()->controller().isShowing());
        }
        delegate.applicationWillTerminate();
    }
}
