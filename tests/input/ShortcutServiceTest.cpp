#include "input/AccessibilityPermission.h"
#include "input/ShortcutService.h"
#include "platform/testing/TestServices.h"
#include "platform/Logging.h"
#include "core/UserDefaults.h"
#include "ModifierMasks.h"
#include "input/InputPrinters.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

using namespace input;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kShiftL = 0xffe1;
constexpr std::uint32_t kShiftR = 0xffe2;
constexpr std::uint32_t kSuperL = 0xffeb;
constexpr std::uint32_t kAltL = 0xffe9;
constexpr unsigned int kDefaultMods = kControl | kAlt | kSuper;

class ShortcutServiceTest : public ::testing::Test {
protected:
    ShortcutServiceTest()
        : m_defaults(openUserDefaults(m_dir.filePath(QStringLiteral("defaults.json"))))
        , store(*m_defaults)
        , permission([this] { return trusted; })
        , service(store, permission, *services.hotKeys, *services.keyTap)
    {
        service.setHandler([this](ShortcutCommand command) { fired.append(command); });
    }

    void key(std::uint32_t keysym, bool down, double at, unsigned int held = 0)
    {
        services.keyTap->send({keysym, down, at, held});
    }
    void tap(std::uint32_t keysym, double at, unsigned int held = 0, unsigned int ownBit = kShift)
    {
        key(keysym, true, at, held | ownBit);
        key(keysym, false, at + 0.05, held);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_defaults;
    platform::TestServices services;
    bool trusted = true;
    ShortcutStore store;
    AccessibilityPermission permission;
    ShortcutService service;
    QList<ShortcutCommand> fired;
};

TEST_F(ShortcutServiceTest, SpacesRegisterThirteenChordsAndFire)
{
    service.setActiveFeatures({ShortcutFeature::spaces});
    EXPECT_TRUE(services.hotKeys->registrations.empty()); // not started yet
    service.start();
    service.start();
    ASSERT_EQ(services.hotKeys->registrations.size(), 13u);
    EXPECT_FALSE(service.isListeningForTaps());
    EXPECT_TRUE(services.hotKeys->press(0xff51, kDefaultMods)); // Left
    EXPECT_TRUE(services.hotKeys->press('5', kDefaultMods));
    EXPECT_TRUE(services.hotKeys->press(0xff0d, kDefaultMods)); // Return
    EXPECT_EQ(fired, (QList<ShortcutCommand>{ShortcutCommand::spaceLeft, ShortcutCommand::space5, ShortcutCommand::lastSpace}));

    store.setEnabled(false, ShortcutCommand::lastSpace);
    EXPECT_EQ(services.hotKeys->registrations.size(), 12u);
    service.setSuspended(true);
    EXPECT_TRUE(services.hotKeys->registrations.empty());
    service.setSuspended(false);
    EXPECT_EQ(services.hotKeys->registrations.size(), 12u);
    service.stop();
    EXPECT_TRUE(services.hotKeys->registrations.empty());
}

TEST_F(ShortcutServiceTest, RefusedChordIsLoggedAndTheRestRegister)
{
    services.hotKeys->refused = {{'1', kDefaultMods}};
    service.setActiveFeatures({ShortcutFeature::spaces});
    platform::TestLogSink log;
    service.start();
    EXPECT_TRUE(log.contains(QStringLiteral("could not register Ctrl+Alt+Super+1: 10")));
    EXPECT_EQ(services.hotKeys->registrations.size(), 12u);
}

TEST_F(ShortcutServiceTest, DoubleTaps)
{
    service.setActiveFeatures({ShortcutFeature::capture, ShortcutFeature::workspace});
    service.start();
    EXPECT_TRUE(service.isListeningForTaps());
    EXPECT_EQ(service.detectors().size(), 2);

    tap(kShiftL, 10.0);
    tap(kShiftL, 10.2);
    EXPECT_EQ(fired, QList<ShortcutCommand>{ShortcutCommand::capture});
    fired.clear();

    // A letter, or the other Shift, between the taps cancels the pair.
    tap(kShiftL, 20.0);
    key('a', true, 20.1, 0);
    tap(kShiftL, 20.2);
    tap(kShiftL, 30.0);
    tap(kShiftR, 30.1);
    tap(kShiftL, 30.2);
    // With Super held the plain binding does not fire.
    key(kSuperL, true, 40.0, kSuper);
    tap(kShiftL, 40.1, kSuper);
    tap(kShiftL, 40.2, kSuper);
    EXPECT_TRUE(fired.isEmpty());
}

TEST_F(ShortcutServiceTest, DoubleTapHoldingCommand)
{
    store.setOverride(ShortcutCommand::capture,
                      ShortcutBinding::makeDoubleTap(ModifierKey::leftOption, KeyModifiers(KeyModifiers::Command)));
    service.setActiveFeatures({ShortcutFeature::capture});
    service.start();
    key(kSuperL, true, 1.0, kSuper); // holding Command first does not cancel
    tap(kAltL, 1.1, kSuper, kAlt);
    tap(kAltL, 1.2, kSuper, kAlt);
    EXPECT_EQ(fired, QList<ShortcutCommand>{ShortcutCommand::capture});
}

TEST_F(ShortcutServiceTest, UntrustedKeepsDetectorsButDoesNotListenUntilTrustArrives)
{
    trusted = false;
    permission.refresh();
    service.setActiveFeatures({ShortcutFeature::capture, ShortcutFeature::spaces});
    service.start();
    EXPECT_EQ(service.detectors().size(), 1);
    EXPECT_FALSE(service.isListeningForTaps());
    EXPECT_FALSE(services.keyTap->isRunning());
    EXPECT_EQ(services.hotKeys->registrations.size(), 13u); // chords work without it

    trusted = true;
    permission.refresh(); // the display's new answer
    EXPECT_TRUE(service.isListeningForTaps());
    tap(kShiftL, 5.0);
    tap(kShiftL, 5.1);
    EXPECT_EQ(fired, QList<ShortcutCommand>{ShortcutCommand::capture});
}

// The display is asked once, and again only when it changes or the user asks: never on a
// timer.
TEST(AccessibilityPermissionTest, FollowsTheDisplayAndNeverPolls)
{
    platform::FixedKeyAccess access;
    platform::ManualTimerSource timers;
    AccessibilityPermission permission(access);
    EXPECT_TRUE(permission.isTrusted());
    EXPECT_TRUE(permission.missingReason().isEmpty());
    int changes = 0;
    QObject::connect(&permission, &AccessibilityPermission::trustedChanged, [&] { ++changes; });

    permission.refresh();
    EXPECT_EQ(changes, 0); // an unchanged answer announces nothing
    EXPECT_EQ(timers.count(), 0);
    EXPECT_EQ(access.rechecks, 0);

    // The display changed to one without XInput 2 raw events.
    access.set(platform::KeyAccessState{true, true, false, false});
    EXPECT_FALSE(permission.isTrusted());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(permission.missingReason(),
              QStringLiteral("The X server does not deliver XInput 2 raw key events, which let Tallyvane hear a key "
                             "tapped twice."));
    permission.request();
    EXPECT_EQ(access.rechecks, 1);
    EXPECT_EQ(timers.count(), 0);
}

} // namespace
