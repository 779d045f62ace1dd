#include "core/Preferences.h"

#include "platform/Autostart.h"
#include "platform/Logging.h"
#include "platform/testing/FakeAutostart.h"
#include "core/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest() : m_defaults(openUserDefaults(m_dir.filePath(QStringLiteral("defaults.json")))) {}

    std::unique_ptr<Preferences> make() { return std::make_unique<Preferences>(*m_defaults, m_autostart); }
    void store(const QString& key, const QVariant& value) { m_defaults->setValue(key, value); }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_defaults;
    platform::FakeAutostart m_autostart;
};

} // namespace

TEST_F(PreferencesTest, EmptyDefaultsGiveEveryDefaultAndWriteOnlyTheLaunchFlag)
{
    auto prefs = make();
    EXPECT_TRUE(prefs->isFirstLaunch());
    EXPECT_TRUE(prefs->disconnectedProviders().isEmpty());
    EXPECT_EQ(prefs->notchVisibility(), QStringLiteral("onHover"));
    EXPECT_EQ(prefs->notchEdge(), QStringLiteral("right"));
    EXPECT_EQ(prefs->appPresence(), AppPresence::Dock);
    EXPECT_EQ(prefs->lastSeenVersion(), std::nullopt);
    EXPECT_TRUE(prefs->workspaceEnabled());
    EXPECT_FALSE(prefs->marksDoneOnCopy());
    EXPECT_EQ(prefs->sendDelivery(), QStringLiteral("paste"));
    EXPECT_FALSE(prefs->captureEnabled());
    EXPECT_TRUE(prefs->captureClipboardFallback());
    EXPECT_EQ(prefs->captureSound(), QStringLiteral("pop"));
    EXPECT_EQ(prefs->newNoteSound(), QStringLiteral("none"));
    EXPECT_FALSE(prefs->spacesEnabled());
    EXPECT_TRUE(prefs->announcesSpaceChanges());
    EXPECT_TRUE(prefs->announcesAgentTurns());
    EXPECT_EQ(prefs->agentTurnSound(), QStringLiteral("purr"));
    EXPECT_FALSE(prefs->spacesSwipeOverride());
    EXPECT_EQ(prefs->spacesSpeed(), 2000.0);
    EXPECT_TRUE(prefs->spacesOverlayDetection());
    EXPECT_FALSE(prefs->showsSpaceInMenuBar());
    EXPECT_FALSE(prefs->launchAtLogin());
    EXPECT_EQ(prefs->launchAtLoginProblem(), std::nullopt);
    EXPECT_EQ(m_defaults->allKeys(), QStringList{QStringLiteral("hasLaunchedBefore")});
    EXPECT_EQ(m_defaults->value(QStringLiteral("hasLaunchedBefore")), QVariant(true));
    EXPECT_FALSE(make()->isFirstLaunch());
}

TEST_F(PreferencesTest, StoredValuesFollowTheReadingRules)
{
    struct Stored {
        const char* key;
        QVariant value;
    };
    const Stored stored[] = {
        {"appPresence", QStringLiteral("Dock")},           // case matters: reads as the default dock
        {"notchEdge", QStringLiteral("Top")},              // reads right
        {"workspace.sendDelivery", QStringLiteral("send")},// reads paste
        {"spaces.speed", 45},                              // no such speed: instant
        {"workspace.enabled", QStringLiteral("NO")},       // not a Boolean: true
        {"spaces.announce", false},                        // a stored false stays false
        {"capture.clipboardFallback", 0},                  // a number is not a Boolean: true
        {"spaces.enabled", QStringLiteral("YES")},         // the platform conversion reads yes
        {"capture.enabled", 1},                            // ...and a non-zero number
        {"spaces.menuBarNumber", QStringLiteral("nope")},  // ...but not other text
        {"agents.turnSound", QStringLiteral("morse")},
        {"hiddenProviders", QStringList{QStringLiteral("codex"), QStringLiteral("grok"), QStringLiteral("codex")}},
        {"lastSeenVersion", QStringLiteral("1.4.0")},
    };
    for (const Stored& s : stored)
        store(QString::fromLatin1(s.key), s.value);
    auto prefs = make();
    EXPECT_EQ(prefs->appPresence(), AppPresence::Dock);
    EXPECT_EQ(prefs->notchEdge(), QStringLiteral("right"));
    EXPECT_EQ(prefs->sendDelivery(), QStringLiteral("paste"));
    EXPECT_EQ(prefs->spacesSpeed(), 2000.0);
    EXPECT_TRUE(prefs->workspaceEnabled());
    EXPECT_FALSE(prefs->announcesSpaceChanges());
    EXPECT_TRUE(prefs->captureClipboardFallback());
    EXPECT_TRUE(prefs->spacesEnabled());
    EXPECT_TRUE(prefs->captureEnabled());
    EXPECT_FALSE(prefs->showsSpaceInMenuBar());
    EXPECT_EQ(prefs->agentTurnSound(), QStringLiteral("morse"));
    EXPECT_EQ(prefs->disconnectedProviders(), (QSet<QString>{QStringLiteral("codex"), QStringLiteral("grok")}));
    EXPECT_EQ(prefs->lastSeenVersion(), std::optional<QString>(QStringLiteral("1.4.0")));
    // Nothing was rewritten.
    EXPECT_EQ(m_defaults->value(QStringLiteral("notchEdge")), QVariant(QStringLiteral("Top")));

    store(QStringLiteral("spaces.speed"), 60.0);
    store(QStringLiteral("workspace.enabled"), false);
    store(QStringLiteral("appPresence"), QStringLiteral("menuBar"));
    auto again = make();
    EXPECT_EQ(again->spacesSpeed(), 60.0);
    EXPECT_FALSE(again->workspaceEnabled());
    EXPECT_EQ(again->appPresence(), AppPresence::MenuBar);
}

TEST_F(PreferencesTest, EveryAssignmentPublishesThenWrites)
{
    auto prefs = make();
    QSignalSpy sound(prefs.get(), &Preferences::captureSoundChanged);
    QSignalSpy will(prefs.get(), &Preferences::aboutToChange);
    QString seenInSignal;
    QObject::connect(prefs.get(), &Preferences::captureSoundChanged,
                     [&] { seenInSignal = m_defaults->value(QStringLiteral("capture.sound")).toString(); });
    prefs->setCaptureSound(QStringLiteral("pop"));   // the value it already has
    EXPECT_EQ(sound.count(), 1);
    EXPECT_EQ(will.count(), 1);
    EXPECT_TRUE(seenInSignal.isEmpty());              // published before the write
    EXPECT_EQ(m_defaults->value(QStringLiteral("capture.sound")), QVariant(QStringLiteral("pop")));

    prefs->setSpacesSpeed(80);
    prefs->setAppPresence(AppPresence::Both);
    prefs->setSpacesEnabled(true);
    prefs->setDisconnectedProviders({QStringLiteral("cursor")});
    EXPECT_EQ(m_defaults->value(QStringLiteral("spaces.speed")).toDouble(), 80.0);
    EXPECT_EQ(m_defaults->value(QStringLiteral("appPresence")), QVariant(QStringLiteral("both")));
    EXPECT_EQ(m_defaults->value(QStringLiteral("spaces.enabled")), QVariant(true));
    EXPECT_EQ(m_defaults->value(QStringLiteral("hiddenProviders")).toStringList(), QStringList{QStringLiteral("cursor")});

    prefs->setLastSeenVersion(QStringLiteral("2.0"));
    EXPECT_TRUE(m_defaults->contains(QStringLiteral("lastSeenVersion")));
    prefs->setLastSeenVersion(std::nullopt);
    EXPECT_FALSE(m_defaults->contains(QStringLiteral("lastSeenVersion")));

    prefs->setNotchEdge(QStringLiteral("diagonal"));  // not a raw value: ignored
    EXPECT_EQ(prefs->notchEdge(), QStringLiteral("right"));
    EXPECT_FALSE(m_defaults->contains(QStringLiteral("notchEdge")));
}

TEST_F(PreferencesTest, ResetLeavesProvidersVersionAndLoginItemAlone)
{
    store(QStringLiteral("hiddenProviders"), QStringList{QStringLiteral("glm")});
    store(QStringLiteral("lastSeenVersion"), QStringLiteral("1.0"));
    m_autostart.setState(true);
    auto prefs = make();
    prefs->setNotchEdge(QStringLiteral("left"));
    prefs->setCaptureEnabled(true);
    prefs->setSpacesSpeed(40);
    prefs->resetToDefaults();
    EXPECT_EQ(prefs->notchEdge(), QStringLiteral("right"));
    EXPECT_FALSE(prefs->captureEnabled());
    EXPECT_EQ(prefs->spacesSpeed(), 2000.0);
    EXPECT_EQ(m_defaults->value(QStringLiteral("workspace.enabled")), QVariant(true));   // written too
    EXPECT_EQ(m_defaults->value(QStringLiteral("hiddenProviders")).toStringList(), QStringList{QStringLiteral("glm")});
    EXPECT_EQ(m_defaults->value(QStringLiteral("lastSeenVersion")), QVariant(QStringLiteral("1.0")));
    EXPECT_TRUE(prefs->launchAtLogin());
    EXPECT_TRUE(m_autostart.calls().isEmpty());
}

TEST_F(PreferencesTest, LaunchAtLoginAppliesOnlyChangesAndFallsBackWhenRefused)
{
    auto prefs = make();
    prefs->setLaunchAtLogin(false);                  // already the system state
    EXPECT_TRUE(m_autostart.calls().isEmpty());
    prefs->setLaunchAtLogin(true);
    EXPECT_EQ(m_autostart.calls(), QStringList{QStringLiteral("enable")});
    EXPECT_TRUE(m_autostart.isEnabled());
    EXPECT_EQ(prefs->launchAtLoginProblem(), std::nullopt);
    EXPECT_FALSE(m_defaults->contains(QStringLiteral("launchAtLogin")));

    platform::TestLogSink log;
    m_autostart.refuseWith(QStringLiteral("storage_5"));
    prefs->setLaunchAtLogin(false);
    EXPECT_EQ(m_autostart.calls().size(), 2);        // no second attempt
    EXPECT_TRUE(prefs->launchAtLogin());             // back to what the system has
    ASSERT_TRUE(prefs->launchAtLoginProblem().has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("launch at login failed: storage_5")));
    for (const platform::TestLogSink::Line& line : log.lines()) {
        if (line.message.startsWith(QStringLiteral("launch at login failed"))) {
            EXPECT_EQ(line.level, platform::LogLevel::Error);
        }
    }

    m_autostart.setState(false);
    prefs->refreshLaunchAtLogin();
    EXPECT_FALSE(prefs->launchAtLogin());
    EXPECT_EQ(prefs->launchAtLoginProblem(), std::nullopt);
}

TEST(AppPresenceTest, CasesPoliciesAndRawValues)
{
    EXPECT_FALSE(AppPresence(AppPresence::Hidden).showsStatusItem());
    EXPECT_EQ(AppPresence(AppPresence::Hidden).activationPolicy(), AppPresence::ActivationPolicy::Accessory);
    EXPECT_TRUE(AppPresence(AppPresence::Both).showsStatusItem());
    EXPECT_EQ(AppPresence(AppPresence::Both).activationPolicy(), AppPresence::ActivationPolicy::Regular);
    EXPECT_TRUE(AppPresence(AppPresence::MenuBar).showsStatusItem());
    EXPECT_EQ(AppPresence(AppPresence::MenuBar).activationPolicy(), AppPresence::ActivationPolicy::Accessory);
    EXPECT_FALSE(AppPresence(AppPresence::Dock).showsStatusItem());
    EXPECT_EQ(AppPresence(AppPresence::Dock).activationPolicy(), AppPresence::ActivationPolicy::Regular);
    for (const AppPresence presence : AppPresence::allCases())
        EXPECT_EQ(AppPresence::fromRawValue(presence.rawValue()), std::optional<AppPresence>(presence));
    EXPECT_FALSE(AppPresence::fromRawValue(QStringLiteral("menubar")).has_value());
}
