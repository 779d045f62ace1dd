// The "App icon" choice on the real desktop: each presence gives the settings window a
// taskbar entry or none (the window manager's _NET_WM_STATE) and installs the tray icon or
// removes it, as the choice's text says. With neither, the way back the text names works:
// the real executable puts itself in the applications menu, and that entry, launched as a
// desktop launches it, brings the settings back.

#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"
#include "app/SettingsWiring.h"
#include "app/StatusItemWiring.h"

#include "core/Preferences.h"
#include "tray/StatusItemController.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "platform/x11/X11OverlayWindows.h"
#include "settings/PreferenceSections.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindowController.h"
#include "settings/Updater.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <csignal>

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

struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAll()).trimmed()};
}

// The app's visible windows titled exactly so.
QStringList presenceWindows(qint64 pid, const QString& title)
{
    const QString out = runTool(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                             QStringLiteral("^") + title + QStringLiteral("$")})
                            .output;
    return out.isEmpty() ? QStringList{} : out.split(QLatin1Char('\n'));
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

} // namespace

TEST(X11PresenceTest, TheApplicationsMenuEntryBringsTheSettingsBackWhenNothingShows)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 session that scripts/test provides";
    TempHome home;
    {
        std::unique_ptr<QSettings> defaults = openUserDefaults();
        defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
        defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
        defaults->setValue(QStringLiteral("appPresence"), QStringLiteral("hidden"));
        defaults->sync();
    }
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TV_TALLYVANE_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    const auto stop = qScopeGuard([&] {
        ::kill(pid_t(app.processId()), SIGTERM);
        if (!app.waitForFinished(20000)) {
            app.kill();
            app.waitForFinished(5000);
        }
    });

    // The entry and its icon, where the XDG specification puts a user's own, running this
    // executable.
    const QString entry = home.path() + QStringLiteral("/.local/share/applications/com.orvale.tallyvane.desktop");
    const QString icon = home.path() + QStringLiteral("/.local/share/icons/hicolor/scalable/apps/com.orvale.tallyvane.svg");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(entry) && QFileInfo::exists(icon); }, 30000))
        << "no applications-menu entry after launch";
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const QString executable = QFileInfo(QStringLiteral(TV_TALLYVANE_EXE)).canonicalFilePath();
    EXPECT_TRUE(text.contains(QByteArray("\nExec=\"" + executable.toUtf8() + "\"\n"))) << text.constData();
    EXPECT_TRUE(text.contains("\nIcon=com.orvale.tallyvane\n"));
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        const ToolRun checked = runTool(validator, {entry});
        EXPECT_EQ(checked.exitCode, 0) << checked.output.toStdString();
        EXPECT_TRUE(checked.output.isEmpty()) << checked.output.toStdString();
    }

    // Nothing on screen: no settings window. The entry, launched the way a desktop's menu
    // launches it, brings it back; three times, the window closed in between.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) launches desktop entries here";
    const QString title = QStringLiteral("Tallyvane Settings");
    EXPECT_TRUE(presenceWindows(app.processId(), title).isEmpty());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const ToolRun launched = runTool(gio, {QStringLiteral("launch"), entry});
        EXPECT_EQ(launched.exitCode, 0) << launched.output.toStdString();
        // The window as the search that saw it named it: a search a moment later may miss it while
        // the window manager is still placing it.
        QString window;
        ASSERT_TRUE(waitUntil(
            [&] {
                const QStringList shown = presenceWindows(app.processId(), title);
                if (!shown.isEmpty())
                    window = shown.first();
                return !window.isEmpty();
            },
            30000))
            << "the entry did not bring the settings back";
        // Alt+F4 closes the window in front: pressed only once the settings window is in front
        // (on a loaded machine the activation can take a while), and again, as a person would,
        // while it still shows. What each try saw is told if it never closes.
        QStringList tries;
        bool pressed = false; // a search can miss a window the window manager is still placing
        const auto closed = [&] { return presenceWindows(app.processId(), title).isEmpty(); };
        ASSERT_TRUE(waitUntil(
            [&] {
                const QStringList shown = presenceWindows(app.processId(), title);
                if (shown.isEmpty())
                    return pressed;
                EXPECT_EQ(shown.size(), 1) << "more than one settings window: " << shown.join(u' ').toStdString();
                // Not --sync: it waits without end for an activation the window manager declines.
                runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), shown.first()});
                QString active;
                const bool inFront = waitUntil(
                    [&] {
                        active = runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).output.trimmed();
                        return active == shown.first();
                    },
                    3000);
                if (inFront) {
                    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")});
                    pressed = true;
                }
                tries.append(QStringLiteral("shown %1, in front %2%3")
                                 .arg(shown.join(u' '), active, inFront ? QStringLiteral(", Alt+F4") : QString()));
                return waitUntil(closed, 3000) && pressed;
            },
            60000))
            << "the settings window did not close (first found as " << window.toStdString() << "): "
            << tries.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(app.state(), QProcess::Running) << "the app ended";
    }
}

TEST(X11PresenceTest, EachAppIconChoiceSetsTheTaskbarEntryAndTheTrayIcon)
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
