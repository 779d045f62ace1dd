#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"
#include "app/SettingsWiring.h"
#include "app/WorkspaceWiring.h"
#include "inputviews/CaptureSettingsSection.h"
#include "workspace/WorkspaceWindowController.h"

#include "core/Preferences.h"
#include "inputviews/ShortcutsSettingsSection.h"
#include "inputviews/SpacesSettingsSection.h"
#include "notch/NotchWindowController.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindowController.h"
#include "settings/Updater.h"
#include "settings/WelcomeWindow.h"
#include "settings/WhatsNewWindow.h"
#include "support/TempHome.h"
#include "usage/UsageStore.h"
#include "usage/UsagePrinters.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct SettingsLaunch {
    TempHome home;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;

    AppEnvironment environment()
    {
        return testAppEnvironment(services, home.path(), defaults.get());
    }
};

bool welcomeShown(AppDelegate& delegate)
{
    QWidget* window = delegate.settingsWiring()->welcome().window();
    return window && window->isVisible();
}

} // namespace

TEST(AppSettingsTest, TheFirstLaunchShowsWhatsNewThenTheTour)
{
    SettingsLaunch launch;
    AppDelegate delegate(launch.environment());
    delegate.applicationDidFinishLaunching();
    WhatsNewView* whatsNew = delegate.settingsWiring()->whatsNew().window();
    ASSERT_NE(whatsNew, nullptr);
    EXPECT_FALSE(welcomeShown(delegate));
    whatsNew->continueButton()->click();
    EXPECT_TRUE(welcomeShown(delegate));
    EXPECT_EQ(launch.defaults->value(QStringLiteral("lastSeenVersion")), QVariant(appVersion()));
    delegate.applicationWillTerminate();
}

TEST(AppSettingsTest, WithNothingNewTheTourFollowsOnlyTheFirstLaunch)
{
    for (const bool first : {true, false}) {
        SettingsLaunch launch;
        launch.defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
        if (!first)
            launch.defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
        AppDelegate delegate(launch.environment());
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(delegate.settingsWiring()->whatsNew().window(), nullptr);
        EXPECT_FALSE(welcomeShown(delegate));
        launch.services.timers->fire(SettingsWiring::kWelcomeDelay);
        EXPECT_EQ(welcomeShown(delegate), first);
        delegate.applicationWillTerminate();
    }
}

TEST(AppSettingsTest, TheNotchAndASecondLaunchOpenTheSettingsOnTheStoresProviders)
{
    SettingsLaunch launch;
    launch.defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
    launch.defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
    AppDelegate delegate(launch.environment());
    delegate.applicationDidFinishLaunching();
    SettingsWindowController& settings = delegate.settingsWiring()->settings();
    EXPECT_EQ(settings.window(), nullptr);
    EXPECT_TRUE(delegate.handleReopen());
    ASSERT_NE(settings.window(), nullptr);
    EXPECT_TRUE(settings.window()->isVisible());
    EXPECT_EQ(settings.view()->accounts(), delegate.store()->providerSummaries());
    QWidget* window = settings.window();
    window->close();
    ASSERT_TRUE(delegate.notchController()->onOpenSettings);
    delegate.notchController()->onOpenSettings();
    EXPECT_EQ(settings.window(), window);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(delegate.notchController()->onExplore);
    delegate.notchController()->onExplore();
    EXPECT_TRUE(welcomeShown(delegate));

    // The Spaces and Shortcuts pages embed the sections of the input library.
    EXPECT_NE(settings.view()->page(SettingsTab::Spaces)->findChild<input::SpacesSettingsSection*>(), nullptr);
    EXPECT_NE(settings.view()->page(SettingsTab::Shortcuts)->findChild<input::ShortcutsSettingsSection*>(), nullptr);

    // The General page shows the unavailable updater.
    EXPECT_FALSE(delegate.settingsWiring()->updater().isAvailable());
    delegate.applicationWillTerminate();
}

TEST(AppSettingsTest, TheWorkspacePageHoldsTheCaptureSectionAndTheTourOpensTheNotes)
{
    SettingsLaunch launch;
    AppDelegate delegate(launch.environment());
    delegate.applicationDidFinishLaunching();
    SettingsWiring& settings = *delegate.settingsWiring();

    ASSERT_TRUE(settings.captureSection);
    std::unique_ptr<QWidget> section(settings.captureSection());
    EXPECT_NE(dynamic_cast<input::CaptureSettingsSection*>(section.get()), nullptr);

    ASSERT_TRUE(settings.openWorkspace);
    ASSERT_FALSE(delegate.workspace()->controller().isShowing());
    settings.openWorkspace();
    EXPECT_TRUE(delegate.workspace()->controller().isShowing());
    delegate.applicationWillTerminate();
}
