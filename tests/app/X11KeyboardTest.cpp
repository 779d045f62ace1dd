// The composed app on the private X display, used with the keyboard alone: real key events
// from another X client (XTest) open nothing by chance and close what they should. What's New
// goes on with Escape to the welcome tour, which takes the arrows at once; the settings window
// opens on its page tabs, the arrows choose a page, Tab goes into it, Escape and Ctrl+W close
// it; the tray panel opens with its first button focused and Tab reaches Quit. Where the focus
// is shows on the screen: the pixels under a control change when the focus leaves it.
#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"
#include "app/SettingsWiring.h"
#include "app/StatusItemWiring.h"

#include "core/UserDefaults.h"
#include "tray/MenuBarPanelController.h"
#include "tray/MenuBarPanelView.h"
#include "platform/testing/TestServices.h"
#include "settings/SettingsHeader.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindowController.h"
#include "settings/Updater.h"
#include "settings/WelcomeWindow.h"
#include "settings/WhatsNewWindow.h"
#include "support/TempHome.h"
#include "support/X11Desktop.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

class X11KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X11 session that scripts/test provides";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }

    void TearDown() override
    {
        if (delegate)
            delegate->applicationWillTerminate();
        delegate.reset();
        if (display)
            XCloseDisplay(display);
    }

    void launch(bool firstLaunch)
    {
        if (!firstLaunch) {
            defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
            defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
        }
        AppEnvironment env = testAppEnvironment(services, home.path(), defaults.get());
        delegate = std::make_unique<AppDelegate>(env);
        delegate->applicationDidFinishLaunching();
    }

    // A key as the keyboard sends it, from this test's own X connection (another client).
    void key(KeySym symbol, KeySym modifier = NoSymbol)
    {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        const KeyCode held = modifier == NoSymbol ? 0 : XKeysymToKeycode(display, modifier);
        if (held)
            XTestFakeKeyEvent(display, held, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (held)
            XTestFakeKeyEvent(display, held, False, CurrentTime);
        XFlush(display);
    }

    // The screen's pixels under a widget, as the X server holds them.
    QImage onScreen(const QWidget* widget)
    {
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        XImage* image = XGetImage(display, DefaultRootWindow(display), at.x(), at.y(), unsigned(widget->width()),
                                  unsigned(widget->height()), AllPlanes, ZPixmap);
        if (!image)
            return {};
        QImage result(widget->width(), widget->height(), QImage::Format_RGB32);
        for (int y = 0; y < widget->height(); ++y)
            for (int x = 0; x < widget->width(); ++x)
                result.setPixel(x, y, QRgb(XGetPixel(image, x, y)) | 0xff000000u);
        XDestroyImage(image);
        return result;
    }

    // Waits until the window is the active one and a control of it has the focus.
    bool active(QWidget* window)
    {
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == window && QApplication::focusWidget(); },
                               30000);
    }

    bool waitFor(const std::function<bool()>& state) { return QTest::qWaitFor(state, 30000); }

    // The focus leaves the widget by Tab: its pixels on screen change (its ring goes).
    void expectRingLeavesOnTab(QWidget* focused)
    {
        ASSERT_TRUE(waitFor([&] { return !onScreen(focused).isNull(); }));
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == focused; }));
        QImage with;
        // The ring is on screen once a repaint has reached it: the same pixels twice running.
        ASSERT_TRUE(waitFor([&] {
            const QImage now = onScreen(focused);
            const bool settled = now == with;
            with = now;
            return settled;
        }));
        key(XK_Tab);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != focused; })) << "Tab did not move the focus";
        EXPECT_TRUE(waitFor([&] { return onScreen(focused) != with; }))
            << "the screen shows no change where the focus was: " << focused->metaObject()->className();
    }

    Display* display = nullptr;
    TempHome home;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(X11KeyboardTest, WhatsNewGoesOnWithEscapeToATourThatTakesTheKeysAtOnce)
{
    launch(true);
    SettingsWiring* wiring = delegate->settingsWiring();
    ASSERT_NE(wiring, nullptr);
    ASSERT_TRUE(waitFor([&] { return wiring->whatsNew().window() != nullptr; })) << "no What's New on a first launch";
    QWidget* note = wiring->whatsNew().window();
    ASSERT_TRUE(active(note));
    EXPECT_EQ(QApplication::focusWidget(), wiring->whatsNew().window()->continueButton());

    key(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return wiring->welcome().window() && wiring->welcome().window()->isVisible(); }))
        << "Escape did not go on to the welcome tour";
    EXPECT_EQ(wiring->whatsNew().window(), nullptr);
    QWidget* tour = wiring->welcome().window();
    ASSERT_TRUE(active(tour));
    WelcomeView* view = wiring->welcome().view();
    EXPECT_EQ(QApplication::focusWidget(), view->featureButton(WelcomeFeature::Notch));

    // No click first: the arrows move through the features at once.
    key(XK_Down);
    EXPECT_TRUE(waitFor([&] { return view->selected() == WelcomeFeature::Capture; })) << "Down did nothing";
    expectRingLeavesOnTab(view->featureButton(WelcomeFeature::Capture));
    // Ctrl+W closes the tour.
    key(XK_w, XK_Control_L);
    EXPECT_TRUE(waitFor([&] { return !tour->isVisible(); })) << "Ctrl+W did not close the tour";
}

TEST_F(X11KeyboardTest, SettingsOpenOnThePageTabsAndCloseWithEscapeOrControlW)
{
    launch(false);
    SettingsWiring* wiring = delegate->settingsWiring();
    ASSERT_NE(wiring, nullptr);
    delegate->showSettings();
    QWidget* window = wiring->settings().window();
    ASSERT_TRUE(active(window));
    SettingsTabMenu* tabs = wiring->settings().view()->tabBar()->tabMenu();
    EXPECT_EQ(QApplication::focusWidget(), tabs);
    key(XK_End);
    EXPECT_TRUE(waitFor([&] { return wiring->settings().navigation().tab() == SettingsTab::General; }));
    key(XK_Left);
    EXPECT_TRUE(waitFor([&] { return wiring->settings().navigation().tab() == SettingsTab::Shortcuts; }));
    // Tab goes into the page; the pill no longer shows the focus.
    expectRingLeavesOnTab(tabs);
    QWidget* inPage = QApplication::focusWidget();
    EXPECT_TRUE(wiring->settings().view()->currentPage()->isAncestorOf(inPage));
    key(XK_Escape);
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); })) << "Escape did not close the settings";

    // Shown again, the focus is where it was; Ctrl+W closes.
    delegate->showSettings();
    ASSERT_TRUE(active(window));
    EXPECT_EQ(QApplication::focusWidget(), inPage);
    key(XK_w, XK_Control_L);
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); })) << "Ctrl+W did not close the settings";
}

TEST_F(X11KeyboardTest, TheTrayPanelOpensFocusedAndTabReachesQuit)
{
    launch(false);
    ASSERT_NE(delegate->statusItem(), nullptr);
    MenuBarPanelController& panel = delegate->statusItem()->panel();
    panel.show(QRect(600, 0, 24, 24));
    ASSERT_TRUE(active(panel.panel()));
    MenuBarPanelView* view = panel.view();
    ASSERT_NE(view, nullptr);
    const QList<QWidget*> order = view->focusOrder();
    EXPECT_EQ(QApplication::focusWidget(), view->firstFocus());
    expectRingLeavesOnTab(view->firstFocus());

    // On through the rest to Quit, which the panel scrolls into view.
    QWidget* quit = order.last();
    ASSERT_EQ(qobject_cast<QPushButton*>(quit) ? qobject_cast<QPushButton*>(quit)->text() : QString(),
              QStringLiteral("Quit"));
    for (int step = 0; step < order.size() && QApplication::focusWidget() != quit; ++step) {
        QWidget* from = QApplication::focusWidget();
        key(XK_Tab);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != from; }));
    }
    ASSERT_EQ(QApplication::focusWidget(), quit);
    QWidget* viewport = panel.scrollArea()->viewport();
    EXPECT_TRUE(viewport->rect().contains(QRect(quit->mapTo(viewport, QPoint(0, 0)), quit->size())));

    // Escape closes the panel; Space on its settings button opens the settings.
    key(XK_Escape);
    EXPECT_TRUE(waitFor([&] { return !panel.isShowing(); }));
    panel.show(QRect(600, 0, 24, 24));
    ASSERT_TRUE(active(panel.panel()));
    key(XK_space);
    QWidget* settings = nullptr;
    EXPECT_TRUE(waitFor([&] {
        settings = delegate->settingsWiring()->settings().window();
        return settings && settings->isVisible() && !panel.isShowing();
    })) << "Space on the focused settings button did not open the settings";
}

// The real executable on an X server with no window manager, where no window has a close
// button: Escape and Ctrl+W are the way to close What's New, the tour and the settings.
class BareDisplayKeysTest : public ::testing::Test {
protected:
    // The app's visible window with this title, once it shows; empty when it does not.
    static QString waitForWindow(const QString& title, bool shown = true)
    {
        QString found;
        const bool reached = QTest::qWaitFor(
            [&] {
                found = testsupport::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), QStringLiteral("^") + title + QStringLiteral("$")})
                            .value_or(QString());
                return found.isEmpty() != shown;
            },
            30000);
        if (!reached)
            return {};
        return shown ? found.split(QLatin1Char('\n')).first() : QStringLiteral("gone");
    }

    // A real key from another client, to whatever window holds the X input focus.
    static void press(const QString& keys) { testsupport::xdotool({QStringLiteral("key"), keys}); }

    // Whether the window takes the keyboard: with no window manager the app gives it the X
    // input focus itself, a moment after the window shows.
    static bool holdsTheKeyboard(const QString& window)
    {
        return QTest::qWaitFor(
            [&] { return testsupport::xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}).value_or(QString()).trimmed() == window; },
            30000);
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    TempHome home;
    QProcess app;
};

TEST_F(BareDisplayKeysTest, EscapeAndControlWCloseEveryWindowWithoutAWindowManager)
{
    testsupport::BareDisplay bare;
    ASSERT_TRUE(bare.isRunning());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TV_TALLYVANE_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    // A first launch: What's New, then the tour once Escape has closed it.
    const QString whatsNew = waitForWindow(QStringLiteral("What.s New"));
    ASSERT_FALSE(whatsNew.isEmpty()) << "no What's New window";
    ASSERT_TRUE(holdsTheKeyboard(whatsNew)) << "What's New never took the keyboard";
    press(QStringLiteral("Escape"));
    EXPECT_FALSE(waitForWindow(QStringLiteral("What.s New"), false).isEmpty()) << "Escape left What's New open";
    const QString tour = waitForWindow(QStringLiteral("Explore Tallyvane"));
    ASSERT_FALSE(tour.isEmpty()) << "no tour after What's New";
    ASSERT_TRUE(holdsTheKeyboard(tour)) << "the tour never took the keyboard";
    press(QStringLiteral("ctrl+w"));
    EXPECT_FALSE(waitForWindow(QStringLiteral("Explore Tallyvane"), false).isEmpty()) << "Ctrl+W left the tour open";

    // Launched again: the running app shows its settings; Escape closes them.
    QProcess again;
    again.setProcessEnvironment(environment);
    again.start(QStringLiteral(TV_TALLYVANE_EXE), {});
    ASSERT_TRUE(again.waitForFinished(30000));
    const QString settings = waitForWindow(QStringLiteral("Tallyvane Settings"));
    ASSERT_FALSE(settings.isEmpty()) << "no settings on a second launch";
    ASSERT_TRUE(holdsTheKeyboard(settings)) << "the settings never took the keyboard";
    press(QStringLiteral("Escape"));
    EXPECT_FALSE(waitForWindow(QStringLiteral("Tallyvane Settings"), false).isEmpty()) << "Escape left the settings open";
    EXPECT_EQ(app.state(), QProcess::Running);
}

} // namespace
