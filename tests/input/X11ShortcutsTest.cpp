#include "input/AccessibilityPermission.h"
#include "input/ShortcutService.h"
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
        m_permission = std::make_unique<AccessibilityPermission>(&AccessibilityPermission::x11Check, m_timers);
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

} // namespace
