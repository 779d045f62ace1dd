#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"
#include "app/StatusItemWiring.h"

#include "core/Preferences.h"
#include "tray/MenuBarPanelController.h"
#include "tray/StatusItemController.h"
#include "platform/SystemTrayIcon.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QPointer>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstring>

namespace {

// The process id a window names (_NET_WM_PID); 0 when it names none.
long windowPid(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return pid;
}

// The windows from window up to (not including) the root, window first.
QList<Window> ancestry(Display* display, Window window)
{
    QList<Window> chain;
    while (window != None) {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        chain.append(window);
        if (parent == root)
            break;
        window = parent;
    }
    return chain;
}

// The deepest window under a point of the root window.
Window windowAt(Display* display, int x, int y)
{
    const Window root = DefaultRootWindow(display);
    Window current = root;
    for (;;) {
        Window child = None;
        int localX = 0, localY = 0;
        if (!XTranslateCoordinates(display, root, current, x, y, &localX, &localY, &child) || child == None)
            return current;
        current = child;
    }
}

// The window Qt gives the tray icon (the XEmbed client); none before it exists.
QWidget* trayIconWidget()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (std::strcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return widget;
    return nullptr;
}

// The app with its real tray icon on the private display, under trayer (an XEmbed tray host).
class X11TrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 session that scripts/test provides";
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (trayer.isEmpty())
            GTEST_SKIP() << "trayer (an XEmbed tray host) is not installed; scripts/setup installs it";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        host.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                            QStringLiteral("center"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                            QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                            QStringLiteral("true"), QStringLiteral("--expand"), QStringLiteral("true")});
        ASSERT_TRUE(host.waitForStarted(5000));
        const Atom selection =
            XInternAtom(display, QByteArray("_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display))), False);
        ASSERT_TRUE(QTest::qWaitFor([&] { return XGetSelectionOwner(display, selection) != None; }, 10000))
            << "trayer never took the tray selection";
        trayOwner = XGetSelectionOwner(display, selection);
    }

    void TearDown() override
    {
        if (delegate)
            delegate->applicationWillTerminate();
        delegate.reset();
        if (host.state() != QProcess::NotRunning) {
            host.terminate();
            if (!host.waitForFinished(5000))
                host.kill();
            host.waitForFinished(2000);
        }
        if (display)
            XCloseDisplay(display);
    }

    void launch(const QString& presence)
    {
        defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
        defaults->setValue(QStringLiteral("appPresence"), presence);
        AppEnvironment env = testAppEnvironment(services, home.path(), defaults.get());
        env.services.tray = std::make_shared<platform::SystemTrayIcon>();
        delegate = std::make_unique<AppDelegate>(env);
        delegate->applicationDidFinishLaunching();
    }

    Display* display = nullptr;
    QProcess host;
    Window trayOwner = None;
    TempHome home;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(X11TrayTest, TheIconDocksInTheTrayAndAClickOpensThePanel)
{
    launch(QStringLiteral("both"));
    ASSERT_NE(delegate->statusItem(), nullptr);
    EXPECT_TRUE(delegate->statusItem()->statusItem().isInstalled());
    MenuBarPanelController& panel = delegate->statusItem()->panel();
    const qint64 hostPid = host.processId();

    // Docked: Qt's icon window sits inside a window of the tray host's process, laid out where
    // a click reaches it. Qt may dock the icon anew with a fresh window (when the tray announces
    // itself again); a click on the window it dropped is lost, so the click follows the icon.
    // Under load a click can also reach the icon in the moment it is docked anew with the same
    // widget, and be lost; so a click that opened nothing within a few seconds is made again.
    int x = 0, y = 0;
    for (int attempt = 0; attempt < 4 && !panel.isShowing(); ++attempt) {
        QPointer<QWidget> icon;
        const auto clickable = [&] {
            icon = trayIconWidget();
            if (!icon || !icon->isVisible())
                return false;
            XSync(display, False);
            const Window window = Window(icon->winId());
            const QList<Window> chain = ancestry(display, window);
            if (std::none_of(chain.begin(), chain.end(), [&](Window w) { return windowPid(display, w) == hostPid; }))
                return false;
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
                return false;
            Window child = None;
            if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), attributes.width / 2,
                                       attributes.height / 2, &x, &y, &child))
                return false;
            return windowAt(display, x, y) == window;
        };
        ASSERT_TRUE(QTest::qWaitFor(clickable, 10000)) << "the icon never docked in trayer's tray where a click reaches it";
        // The tray it docked in is the one that holds the screen's tray selection.
        EXPECT_EQ(windowPid(display, trayOwner), hostPid);

        // A real click on the icon, as the pointer sends it.
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        (void)QTest::qWaitFor([&] { return panel.isShowing() || !icon || trayIconWidget() != icon; }, 4000);
    }
    ASSERT_TRUE(panel.isShowing()) << "four clicks on the docked icon did not open the panel";
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.panel() && panel.panel()->isVisible(); }, 15000));
    // It hangs from the icon: below the tray at the top of the screen.
    EXPECT_GT(panel.panel()->geometry().top(), y);
}

} // namespace
