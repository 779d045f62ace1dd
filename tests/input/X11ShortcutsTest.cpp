#include "input/AccessibilityPermission.h"
#include "input/CaptureController.h"
#include "input/KeyChord.h"
#include "input/ShortcutService.h"
#include "platform/KeyAccess.h"
#include "platform/SyntheticKeys.h"
#include "platform/Keyboard.h"
#include "platform/Timers.h"
#include "platform/Logging.h"
#include "core/UserDefaults.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace input;

namespace {

void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(u' ').toStdString();
}

// The whole app's path: the real X11 facilities under a private Xvfb with openbox,
// keys typed by xdotool through XTest.
class X11ShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 session that scripts/test provides";
        m_hotKeys = platform::makeX11HotKeys();
        m_tap = platform::makeX11KeyEventTap();
        ASSERT_TRUE(m_hotKeys && m_tap);
        m_defaults = openUserDefaults(m_dir.filePath(QStringLiteral("defaults.json")));
        m_store = std::make_unique<ShortcutStore>(*m_defaults);
        m_access = platform::makeX11KeyAccess();
        ASSERT_TRUE(m_access);
        m_permission = std::make_unique<AccessibilityPermission>(*m_access);
        m_service = std::make_unique<ShortcutService>(*m_store, *m_permission, *m_hotKeys, *m_tap);
        m_service->setHandler([this](ShortcutCommand command) { fired.append(command); });
    }

    void TearDown() override
    {
        if (!m_service)
            return; // skipped
        m_service.reset();
        xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+super+Left")});
    }

    QTemporaryDir m_dir;
    platform::QtTimerSource m_timers;
    std::unique_ptr<platform::GlobalHotKeys> m_hotKeys;
    std::unique_ptr<platform::KeyEventTap> m_tap;
    std::unique_ptr<QSettings> m_defaults;
    std::unique_ptr<ShortcutStore> m_store;
    std::unique_ptr<platform::KeyAccess> m_access;
    std::unique_ptr<AccessibilityPermission> m_permission;
    std::unique_ptr<ShortcutService> m_service;
    QList<ShortcutCommand> fired;
};

TEST_F(X11ShortcutsTest, GrabbedChordFiresOnPressOnly)
{
    m_service->setActiveFeatures({ShortcutFeature::spaces});
    m_service->start();
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+super+Left")});
    QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 1, 5000);
    EXPECT_EQ(fired.front(), ShortcutCommand::spaceLeft);
    xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+super+Left")});
    // A later chord proves the release has been read: it fired nothing of its own.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+3")});
    QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 2, 5000);
    EXPECT_EQ(fired, (QList<ShortcutCommand>{ShortcutCommand::spaceLeft, ShortcutCommand::space3}));
}

TEST_F(X11ShortcutsTest, ChordHeldByAnotherClientIsRefusedAndLogged)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const unsigned int mods = ControlMask | Mod1Mask | Mod4Mask;
    XGrabKey(other, XKeysymToKeycode(other, XK_1), mods, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    m_service->setActiveFeatures({ShortcutFeature::spaces});
    platform::TestLogSink log;
    m_service->start();
    EXPECT_TRUE(log.contains(QStringLiteral("could not register Ctrl+Alt+Super+1: 10")));
    EXPECT_FALSE(log.contains(QStringLiteral("could not register Ctrl+Alt+Super+2")));

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+2")});
    QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 1, 5000);
    EXPECT_EQ(fired.front(), ShortcutCommand::space2);
    XCloseDisplay(other);
}

TEST_F(X11ShortcutsTest, DoubleTapOfLeftShiftFiresCaptureAndALetterBetweenCancels)
{
    m_service->setActiveFeatures({ShortcutFeature::capture});
    m_service->start();
    ASSERT_TRUE(m_service->isListeningForTaps());
    xdotool({QStringLiteral("key"), QStringLiteral("Shift_L"), QStringLiteral("Shift_L")});
    QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 1, 5000);
    EXPECT_EQ(fired.front(), ShortcutCommand::capture);

    // The letter cancels the pair; the b forgets the last tap so the final pair is clean.
    xdotool({QStringLiteral("key"), QStringLiteral("Shift_L"), QStringLiteral("a"), QStringLiteral("Shift_L"),
             QStringLiteral("b"), QStringLiteral("Shift_L"), QStringLiteral("Shift_L")});
    QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 2, 5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired.size(), 2);
}

// Every default chord, pressed on the server's standard keymap as a person would, reaches
// its command: none is a key the X server keeps for itself (Ctrl+Alt with the keypad's plus,
// minus, multiply or divide, with F1 to F12, or Backspace) or that openbox binds.
TEST_F(X11ShortcutsTest, EveryDefaultChordRunsItsCommand)
{
    m_service->setActiveFeatures({ShortcutFeature::spaces, ShortcutFeature::capture, ShortcutFeature::workspace});
    m_service->start();
    int pressed = 0;
    for (const ShortcutCommand command : allShortcutCommands()) {
        const ShortcutBinding binding = defaultBinding(command);
        if (!binding.isChord())
            continue;
        const KeySym sym = keysymForKeyCode(binding.chord.keyCode);
        ASSERT_NE(sym, 0u) << rawValue(command).toStdString();
        const KeyModifiers modifiers = KeyModifiers::fromCarbonMask(binding.chord.modifiers);
        QString keys;
        if (modifiers.contains(KeyModifiers::Control))
            keys += QStringLiteral("ctrl+");
        if (modifiers.contains(KeyModifiers::Option))
            keys += QStringLiteral("alt+");
        if (modifiers.contains(KeyModifiers::Shift))
            keys += QStringLiteral("shift+");
        if (modifiers.contains(KeyModifiers::Command))
            keys += QStringLiteral("super+");
        keys += QString::fromLatin1(XKeysymToString(sym));
        xdotool({QStringLiteral("key"), keys});
        ++pressed;
        QTRY_COMPARE_WITH_TIMEOUT(fired.size(), pressed, 5000);
        EXPECT_EQ(fired.last(), command) << keys.toStdString();
    }
    EXPECT_EQ(pressed, 13);
}

// A display without XTEST: the settings say why in Linux words, and what needs the access
// is off (the key taps, the copy for a capture), while plain chords still work.
TEST(X11KeyAccess, ADisplayWithoutXTestTurnsOffWhatNeedsIt)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 session that scripts/test provides";
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-extension"),
                                          QStringLiteral("XTEST"), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray number;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        number += server.readAllStandardOutput();
        return number.contains('\n');
    }, 10000));
    const QByteArray previous = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":" + number.trimmed());
    // Every connection to that display is closed before it goes away.
    {
    std::unique_ptr<platform::KeyAccess> access = platform::makeX11KeyAccess();
    ASSERT_TRUE(access);
    const platform::KeyAccessState state = access->state();
    EXPECT_TRUE(state.hasDisplay);
    EXPECT_FALSE(state.canPostKeys);
    EXPECT_TRUE(state.canWatchKeys);

    AccessibilityPermission permission(*access);
    EXPECT_FALSE(permission.isTrusted());
    EXPECT_EQ(permission.missingReason(),
              QStringLiteral("The X server has no XTEST extension, which Tallyvane uses to press copy and paste for you."));

    // The shortcuts on that answer: taps are not listened for, chords still register.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> defaults = openUserDefaults(dir.filePath(QStringLiteral("defaults.json")));
    ShortcutStore store(*defaults);
    platform::RecordingHotKeys hotKeys;
    platform::RecordingKeyEventTap tap;
    ShortcutService service(store, permission, hotKeys, tap);
    service.setActiveFeatures({ShortcutFeature::spaces, ShortcutFeature::capture});
    service.start();
    EXPECT_FALSE(service.isListeningForTaps());
    EXPECT_EQ(tap.starts, 0);
    EXPECT_EQ(hotKeys.registrations.size(), 13u);
    service.stop();
    }

    qputenv("DISPLAY", previous);
    server.terminate();
    server.waitForFinished(5000);
}

} // namespace
