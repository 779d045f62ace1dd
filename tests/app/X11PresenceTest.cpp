// The "App icon" choice on the real desktop: each presence gives the settings window a
// taskbar entry or none (the window manager's _NET_WM_STATE) and installs the tray icon or
// removes it, as the choice's text says.

#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"
#include "app/SettingsWiring.h"
#include "app/StatusItemWiring.h"

#include "core/Preferences.h"
#include "notch/StatusItemController.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "platform/X11OverlayWindows.h"
#include "settings/PreferenceSections.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindowController.h"
#include "settings/Updater.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Whether the window's _NET_WM_STATE holds the state.
bool hasState(Display* display, Window window, const char* state)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const Atom wanted = XInternAtom(display, state, False);
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            found = found || atoms[i] == wanted;
    }
    if (data)
        XFree(data);
    return found;
}

} // namespace

TEST(X11Presence, EachAppIconChoiceSetsTheTaskbarEntryAndTheTrayIcon)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 session that scripts/test provides";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    TempHome home;
    auto defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
    defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
    defaults->setValue(QStringLiteral("appPresence"), QStringLiteral("hidden"));
    platform::TestServices services;
    AppEnvironment env = testAppEnvironment(services, home.path(), defaults.get());
    env.services.overlay = platform::makeOverlayWindows();
    AppDelegate delegate(env);
    delegate.applicationDidFinishLaunching();

    // Hidden: the settings window shows without a taskbar entry, and there is no tray icon.
    delegate.showSettings();
    QWidget* window = delegate.settingsWiring()->settings().window();
    ASSERT_NE(window, nullptr);
    // The native window is read afresh each time: Qt may make a new one for a window shown again.
    const auto id = [&] { return Window(window->winId()); };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasState(display, id(), "_NET_WM_STATE_SKIP_TASKBAR"); }, 15000));
    StatusItemController& icon = delegate.statusItem()->statusItem();
    EXPECT_FALSE(icon.isInstalled());

    // The "App icon" picker on the Appearance page, chosen as the user does.
    SettingsView* view = delegate.settingsWiring()->settings().view();
    view->page(SettingsTab::Appearance);
    ASSERT_NE(view->appearance(), nullptr);
    SettingsPicker* picker = view->appearance()->appIconPicker();
    struct Case {
        const char* raw;
        bool taskbar;
        bool tray;
    };
    for (const Case& c : {Case{"dock", true, false}, Case{"menuBar", false, true}, Case{"both", true, true},
                          Case{"hidden", false, false}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.raw);
        int index = -1;
        for (int i = 0; i < PreferenceChoices::appIcon().size(); ++i)
            if (PreferenceChoices::appIcon().at(i).raw == QLatin1String(c.raw))
                index = i;
        ASSERT_GE(index, 0);
        picker->choose(index);
        ASSERT_EQ(delegate.preferences()->appPresence().rawValue(), QLatin1String(c.raw));
        EXPECT_TRUE(QTest::qWaitFor([&] { return hasState(display, id(), "_NET_WM_STATE_SKIP_TASKBAR") != c.taskbar; }, 15000))
            << "the taskbar entry does not follow";
        EXPECT_EQ(icon.isInstalled(), c.tray);
    }

    // Shown again after a close, the window keeps what the presence says.
    window->close();
    delegate.showSettings();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(hasState(display, id(), "_NET_WM_STATE_SKIP_TASKBAR"));
    delegate.preferences()->setAppPresence(AppPresence::Hidden);
    window->close();
    delegate.showSettings();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasState(display, id(), "_NET_WM_STATE_SKIP_TASKBAR"); }, 15000));

    delegate.applicationWillTerminate();
    XCloseDisplay(display);
}
