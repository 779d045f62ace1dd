#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"
#include "app/SpacesWiring.h"

#include "core/Preferences.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "sessions/PlacedSessions.h"
#include "usage/UsageState.h"
#include "support/TempHome.h"
#include "notch/NotchPrinters.h"
#include "usage/UsagePrinters.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>

#include <unistd.h>

using input::ShortcutCommand;
using input::ShortcutFeature;
using input::SpaceInfo;

namespace {

AgentSession session(const QString& id, std::optional<qint32> pid)
{
    AgentSession s;
    s.id = id;
    s.name = id;
    s.pid = pid;
    return s;
}

// The wiring over recording desktops, a real notch controller and real preferences.
class SpacesWiringTest : public ::testing::Test {
protected:
    SpacesWiringTest()
    {
        services.desktops->count = 4;
        wiring = std::make_unique<SpacesWiring>(SpacesWiring::Parts{
            preferences, *services.desktops, *services.windows, services.swipes.get(), *services.timers, &notch,
            nullptr, nullptr,
            [this](ShortcutFeature feature, bool on) { features.append({feature, on}); },
            [this] { ++beeps; }, &sessions});
        wiring->wire();
        notch.model()->follow(usage);
    }

    TempHome home;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;
    Preferences preferences{*defaults, *services.autostart};
    NotchWindowController notch{NotchWindowController::Services{*services.overlay, *services.timers, *services.clock, *services.desktopSettings, {}, {}}};
    UsageState usage;
    PlacedSessions sessions{usage};
    QList<std::pair<ShortcutFeature, bool>> features;
    int beeps = 0;
    std::unique_ptr<SpacesWiring> wiring;
};

TEST_F(SpacesWiringTest, TheEnabledPreferenceStartsSwitchingAndItsShortcuts)
{
    EXPECT_FALSE(wiring->coordinator().isStarted());
    EXPECT_EQ(wiring->makeSpacesMenu(), nullptr);
    preferences.setSpacesEnabled(true);
    EXPECT_TRUE(wiring->coordinator().isRunning());
    EXPECT_EQ(features.back(), std::make_pair(ShortcutFeature::spaces, true));
    std::unique_ptr<QMenu> menu(wiring->makeSpacesMenu());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), QStringLiteral("Spaces"));

    // The menu is there while the engine is refused, too.
    preferences.setSpacesEnabled(false);
    EXPECT_EQ(features.back(), std::make_pair(ShortcutFeature::spaces, false));
    services.desktops->available = false;
    preferences.setSpacesEnabled(true);
    EXPECT_FALSE(wiring->coordinator().isRunning());
    menu.reset(wiring->makeSpacesMenu());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions().back()->text() == QStringLiteral("No Spaces found"));
}

TEST_F(SpacesWiringTest, SpaceCommandsSwitchOrBeep)
{
    EXPECT_TRUE(wiring->performShortcut(ShortcutCommand::spaceLeft));
    EXPECT_EQ(beeps, 1);  // switching is off
    EXPECT_FALSE(wiring->performShortcut(ShortcutCommand::capture));

    services.desktops->count = 12;
    preferences.setSpacesEnabled(true);
    struct Case {
        ShortcutCommand command;
        QList<int> switches;
        int beeps;
    };
    const Case cases[] = {
        {ShortcutCommand::spaceLeft, {}, 1},        // at the first desktop
        {ShortcutCommand::space10, {9}, 0},
        {ShortcutCommand::space1, {0}, 0},
        {ShortcutCommand::lastSpace, {9}, 0},
        {ShortcutCommand::spaceRight, {10}, 0},
    };
    for (const Case& c : cases) {
        services.desktops->switches.clear();
        beeps = 0;
        EXPECT_TRUE(wiring->performShortcut(c.command));
        EXPECT_EQ(services.desktops->switches, c.switches) << input::rawValue(c.command).toStdString();
        EXPECT_EQ(beeps, c.beeps) << input::rawValue(c.command).toStdString();
    }
}

TEST_F(SpacesWiringTest, AnnouncesTheSpaceInTheNotch)
{
    struct Case {
        SpaceInfo info;
        QString numeral, title;
        std::optional<QString> detail;
    };
    for (const Case& c : {Case{{0, 1, {}}, QStringLiteral("1"), QStringLiteral("Space 1"), std::nullopt},
                          Case{{2, 5, {}}, QStringLiteral("3"), QStringLiteral("Space 3"), QStringLiteral("of 5")}}) {
        wiring->announceSpace(c.info);
        const std::optional<NotchMoment> moment = notch.model()->moment();
        ASSERT_TRUE(moment);
        EXPECT_EQ(moment->mark, NotchMoment::Mark::numeral(c.numeral));
        EXPECT_EQ(moment->title, c.title);
        EXPECT_EQ(moment->detail, c.detail);
    }

    // Off: no moment and no new places.
    preferences.setAnnouncesSpaceChanges(false);
    sessions.receive(QStringLiteral("codex"), {session(QStringLiteral("codex.1"), std::nullopt)});
    QSignalSpy moments(notch.model(), &NotchViewModel::momentChanged);
    QSignalSpy placed(notch.model(), &NotchViewModel::sessionsChanged);
    wiring->announceSpace({3, 4, {}});
    EXPECT_EQ(moments.count(), 0);
    EXPECT_EQ(placed.count(), 0);
}

TEST_F(SpacesWiringTest, SessionsCarryTheirPlaceOnlyWhileSwitchingIsOn)
{
    const qint32 self = qint32(getpid());
    services.windows->list = {platform::WindowInfo{0x42, self, 2, QStringLiteral("Tallyvane"), true}};
    AgentSession placedAlready = session(QStringLiteral("claude.1"), self);
    placedAlready.place = SessionPlace{1, 2, 9, 9};
    sessions.receive(QStringLiteral("claude"), {placedAlready, session(QStringLiteral("claude.2"), std::nullopt)});
    sessions.receive(QStringLiteral("grok"), {});

    wiring->refreshSessionPlaces();
    EXPECT_EQ(notch.model()->sessions().value(QStringLiteral("claude")).front().place, std::nullopt);
    EXPECT_TRUE(notch.model()->sessions().contains(QStringLiteral("grok")));

    preferences.setSpacesEnabled(true);
    const QList<AgentSession> placed = notch.model()->sessions().value(QStringLiteral("claude"));
    ASSERT_EQ(placed.size(), 2);
    EXPECT_EQ(placed[0].place, (SessionPlace{2, 4, self, 0x42}));
    EXPECT_EQ(placed[1].place, std::nullopt);

    // Without the window list no session has a place.
    services.windows->available = false;
    wiring->refreshSessionPlaces();
    EXPECT_EQ(notch.model()->sessions().value(QStringLiteral("claude")).front().place, std::nullopt);
}

TEST_F(SpacesWiringTest, TheTrayNumberNeedsSwitchingAndTheTrayPreference)
{
    QSignalSpy numbers(wiring.get(), &SpacesWiring::statusSpaceNumberChanged);
    preferences.setShowsSpaceInMenuBar(true);
    EXPECT_EQ(wiring->statusSpaceNumber(), std::nullopt);
    services.desktops->current = 2;
    preferences.setSpacesEnabled(true);
    EXPECT_EQ(wiring->statusSpaceNumber(), 3);
    wiring->coordinator().refresh();
    EXPECT_EQ(numbers.count(), 1);
    preferences.setShowsSpaceInMenuBar(false);
    EXPECT_EQ(wiring->statusSpaceNumber(), std::nullopt);
    EXPECT_EQ(numbers.count(), 2);

    const QImage badge = SpacesWiring::spaceBadge(7, 18, 2);
    EXPECT_EQ(badge.size(), QSize(36, 36));
    EXPECT_EQ(qAlpha(badge.pixel(18, 2)), 255);
}

TEST_F(SpacesWiringTest, ActivatingASessionSwitchesToItsDesktopFirst)
{
    preferences.setSpacesEnabled(true);
    const qint32 self = qint32(getpid());
    services.windows->list = {platform::WindowInfo{0x41, self, 1, QStringLiteral("Tallyvane"), true},
                              platform::WindowInfo{0x42, self, 3, QStringLiteral("Tallyvane"), true}};
    AgentSession s = session(QStringLiteral("claude.1"), self);
    s.place = SessionPlace{3, 4, self, 0x42};
    wiring->activateSession(s);
    EXPECT_EQ(services.desktops->switches, QList<int>{3});
    EXPECT_EQ(services.windows->activated, QList<std::uint32_t>{0x42});

    // On a display with one desktop: the hosting application's top window, no switch.
    s.place = SessionPlace{0, 1, self, 0x42};
    services.desktops->switches.clear();
    wiring->activateSession(s);
    EXPECT_TRUE(services.desktops->switches.isEmpty());
    EXPECT_EQ(services.windows->activated.back(), 0x42u);
}

// The whole app: Space switching on at launch, a hot key switches and the notch says so.
TEST(AppSpacesTest, AHotKeySwitchesAndTheNotchAnnouncesTheSpace)
{
    TempHome home;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    defaults->setValue(QStringLiteral("spaces.enabled"), true);
    platform::TestServices services;
    int beeps = 0;
    AppEnvironment env = testAppEnvironment(services, home.path(), defaults.get());
    env.beep = [&] { ++beeps; };
    AppDelegate delegate(env);
    delegate.applicationDidFinishLaunching();

    delegate.performShortcut(ShortcutCommand::space3);
    EXPECT_EQ(services.desktops->switches, QList<int>{2});
    ASSERT_TRUE(delegate.notchModel()->moment());
    EXPECT_EQ(delegate.notchModel()->moment()->title, QStringLiteral("Space 3"));
    EXPECT_EQ(delegate.notchModel()->moment()->detail, QStringLiteral("of 4"));
    delegate.performShortcut(ShortcutCommand::space3);
    EXPECT_EQ(beeps, 0);
    delegate.applicationWillTerminate();
    EXPECT_FALSE(services.desktops->watching);
}

} // namespace
