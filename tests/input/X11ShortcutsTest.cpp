#include "input/AccessibilityPermission.h"
#include "input/KeyChord.h"
#include "input/ShortcutService.h"
#include "inputviews/AccessibilityPermissionRow.h"
#include "inputviews/CaptureSettingsSection.h"
#include "inputviews/ShortcutsSettingsSection.h"
#include "core/Preferences.h"
#include "platform/Autostart.h"
#include "platform/KeyAccess.h"
#include "platform/SyntheticKeys.h"
#include "platform/Keyboard.h"
#include "platform/Timers.h"
#include "platform/Logging.h"
#include "platform/testing/FakeAutostart.h"
#include "platform/x11/X11Facilities.h"
#include "core/UserDefaults.h"
#include "input/InputPrinters.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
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

// A display without XTEST, as the real parts meet it: the key access says so, the settings
// rows explain it in Linux words, and what needs the access is off (no key can be posted,
// the key taps are not listened for), while plain chords still take their keys.
TEST(X11KeyAccessTest, ADisplayWithoutXTestTurnsOffWhatNeedsIt)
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
    EXPECT_EQ(platform::makeX11SyntheticKeys().get(), nullptr); // nothing can press copy or paste

    AccessibilityPermission permission(*access);
    EXPECT_FALSE(permission.isTrusted());
    const QString reason =
        QStringLiteral("The X server has no XTEST extension, which Tallyvane uses to press copy and paste for you.");
    EXPECT_EQ(permission.missingReason(), reason);

    // The shortcuts on that display: taps are not listened for, chords still take their keys
    // (another client can no longer grab one of them).
    QTemporaryDir dir;
    std::unique_ptr<QSettings> defaults = openUserDefaults(dir.filePath(QStringLiteral("defaults.json")));
    ShortcutStore store(*defaults);
    std::unique_ptr<platform::GlobalHotKeys> hotKeys = platform::makeX11HotKeys();
    std::unique_ptr<platform::KeyEventTap> tap = platform::makeX11KeyEventTap();
    ASSERT_TRUE(hotKeys && tap);
    ShortcutService service(store, permission, *hotKeys, *tap);
    service.setActiveFeatures({ShortcutFeature::spaces, ShortcutFeature::capture});
    service.start();
    EXPECT_FALSE(service.isListeningForTaps());
    {
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        static bool s_refused;
        s_refused = false;
        const auto previousHandler = XSetErrorHandler([](Display*, XErrorEvent* error) {
            if (error->error_code == BadAccess)
                s_refused = true;
            return 0;
        });
        XGrabKey(other, XKeysymToKeycode(other, XK_Left), ControlMask | Mod1Mask | Mod4Mask, DefaultRootWindow(other),
                 False, GrabModeAsync, GrabModeAsync);
        XSync(other, False);
        XSetErrorHandler(previousHandler);
        XCloseDisplay(other);
        EXPECT_TRUE(s_refused) << "the Space chords are not held on the display without XTEST";
    }

    // The settings rows, on the real answer.
    platform::FakeAutostart autostart;
    Preferences preferences(*defaults, autostart);
    preferences.setCaptureEnabled(true);
    CaptureSettingsSection capture(preferences, permission);
    capture.show();
    EXPECT_TRUE(capture.permissionRow()->isVisible());
    EXPECT_EQ(capture.permissionRow()->titleLabel()->text(), QStringLiteral("Capturing needs access to the keyboard."));
    EXPECT_TRUE(capture.permissionRow()->reasonLabel()->isVisible());
    EXPECT_EQ(capture.permissionRow()->reasonLabel()->text(), reason);

    ShortcutsSettingsSection shortcuts(store, service, permission, {ShortcutFeature::spaces, ShortcutFeature::capture});
    shortcuts.show();
    ASSERT_TRUE(shortcuts.accessNotice()->isVisible());
    QStringList said;
    for (const QLabel* label : shortcuts.accessNotice()->findChildren<QLabel*>())
        said.append(label->text());
    EXPECT_TRUE(said.join(u' ').contains(reason)) << said.join(u'|').toStdString();

    // Asked again, the display answers the same: nothing turns on.
    capture.permissionRow()->checkAgainButton()->click();
    EXPECT_FALSE(permission.isTrusted());
    EXPECT_TRUE(capture.permissionRow()->isVisible());
    EXPECT_FALSE(service.isListeningForTaps());
    service.stop();
    }

    qputenv("DISPLAY", previous);
    server.terminate();
    server.waitForFinished(5000);
}

} // namespace
