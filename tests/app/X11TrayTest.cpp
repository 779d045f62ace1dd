#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"
#include "app/StatusItemWiring.h"

#include "core/Preferences.h"
#include "tray/MenuBarPanelController.h"
#include "tray/StatusItemController.h"
#include "platform/SystemTrayIcon.h"
#include "platform/testing/TestServices.h"
#include "settings/Updater.h"
#include "core/UserDefaults.h"
#include "support/AgentFixtures.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "tray/MenuBarPanelParts.h"
#include "tray/MenuBarPanelView.h"
#include "usage/UsageStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>
#include <QPointer>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

// The tray panel of the composed app, used with the keyboard alone while its readings change:
// real Tab keys from this test's own X connection (another client) go through every control in
// the order they are drawn, three times, with new answers from the usage server read before each
// pass and once more in its middle; every stop is in view and shows its ring on the screen.
class X11TrayKeysTest : public ::testing::Test {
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

    // The answers of one round: Claude's share is 20 % a round, Grok's server fails in round 2.
    void answer(int round, int times)
    {
        using Reply = LoopbackHttpServer::Reply;
        for (int i = 0; i < times; ++i) {
            server.enqueue("/api/oauth/usage",
                           Reply::json(200, QByteArray(R"({"five_hour":{"utilization":)") + QByteArray::number(20 * round)
                                                + R"(,"resets_at":"2030-01-01T00:00:00Z"}})"));
            server.enqueue("/api/monitor/usage/quota/limit",
                           Reply::json(200, R"({"code":200,"success":true,"data":{"level":"pro","limits":)"
                                            R"([{"type":"TOKENS_LIMIT","unit":3,"number":5,"percentage":)"
                                            + QByteArray::number(10 + round) + "}]}}"));
            if (round == 2)
                server.enqueue("/v1/billing", Reply::json(500, "{}"));
            else
                server.enqueue("/v1/billing", Reply::json(200, R"({"config":{"productUsage":[{"product":"grok-build",)"
                                                               R"("usagePercent":)"
                                                               + QByteArray::number(30 + round) + "}]}}"));
            server.enqueue("/zen/go/v1/usage",
                           Reply::json(200, R"({"usage":{"rolling":{"percent":)" + QByteArray::number(5 * round) + "}}}"));
        }
    }

    void key(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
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

    // The pixels once a repaint has reached the screen: the same twice running.
    QImage settled(const QWidget* widget)
    {
        QImage last;
        QImage now;
        (void)QTest::qWaitFor([&] {
            now = onScreen(widget);
            const bool same = !now.isNull() && now == last;
            last = now;
            return same;
        }, 10000);
        return now;
    }

    Display* display = nullptr;
    LoopbackHttpServer server;
    TempHome home;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    platform::TestServices services;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(X11TrayKeysTest, ThreeTabPassesReachEveryControlInDrawnOrderWhileReadingsChange)
{
    const QDateTime inAnHour = QDateTime::currentDateTimeUtc().addSecs(3600);
    home.write(QStringLiteral(".claude/.credentials.json"),
               QStringLiteral(R"({"claudeAiOauth":{"accessToken":"sk-tray","refreshToken":"rt-tray",)"
                              R"("expiresAt":%1,"subscriptionType":"max","scopes":["user:inference"]}})")
                   .arg(inAnHour.toMSecsSinceEpoch())
                   .toUtf8());
    home.write(QStringLiteral(".zcode/v2/credentials.json"), R"({"oauth:zai:access_token":"glm-key"})");
    home.write(QStringLiteral(".grok/auth.json"), fixtures::grokAuth(QStringLiteral("grok-key"), inAnHour));
    home.write(QStringLiteral(".local/share/opencode/auth.json"), R"({"opencode-go":{"type":"api","key":"oc-key"}})");
    answer(1, 1);
    services.clock->setNow(QDateTime::currentDateTimeUtc());
    defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
    defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
    const char* const endpoints[] = {"TALLYVANE_ENDPOINT_CLAUDE_API", "TALLYVANE_ENDPOINT_GLM",
                                     "TALLYVANE_ENDPOINT_GROK_CLI", "TALLYVANE_ENDPOINT_OPENCODE"};
    for (const char* variable : endpoints)
        qputenv(variable, server.baseUrl().toString().toUtf8());
    delegate = std::make_unique<AppDelegate>(testAppEnvironment(services, home.path(), defaults.get()));
    delegate->applicationDidFinishLaunching();
    for (const char* variable : endpoints)
        qunsetenv(variable);
    ASSERT_NE(delegate->statusItem(), nullptr);
    UsageStore* store = delegate->store();
    ASSERT_NE(store, nullptr);

    // The share a provider's tile shows now.
    const auto tileOf = [&](MenuBarPanelView* view, const QString& id) -> ProviderTile* {
        for (ProviderTile* tile : view->providerRows()->findChildren<ProviderTile*>())
            if (tile->isVisibleTo(view) && tile->snapshot().id == id)
                return tile;
        return nullptr;
    };
    const auto shows = [&](MenuBarPanelView* view, const QString& id, const QString& text) {
        ProviderTile* tile = tileOf(view, id);
        return tile && MenuBarPanelParts::subtitle(tile->snapshot(), services.clock->now()).startsWith(text);
    };

    MenuBarPanelController& panel = delegate->statusItem()->panel();
    panel.show(QRect(600, 0, 24, 24));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == panel.panel(); }, 30000));
    MenuBarPanelView* view = panel.view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(view, QStringLiteral("claude"), QStringLiteral("20% used")); }, 30000))
        << "the first reading never showed";

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 1) {
            // New answers, read before the pass and once more in its middle.
            answer(round, 2);
            store->refresh();
            const QString claude = QString::number(20 * round) + QStringLiteral("% used");
            ASSERT_TRUE(QTest::qWaitFor([&] { return shows(view, QStringLiteral("claude"), claude); }, 30000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return store->refreshing().isEmpty(); }, 30000));
        }
        // Grok's failure is told on its tile while its server fails, and only then.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            ProviderTile* grok = tileOf(view, QStringLiteral("grok"));
            return grok && grok->texts().failure.lines.isEmpty() == (round != 2);
        }, 30000)) << "Grok's tile " << (round == 2 ? "does not tell" : "still tells") << " its failure";

        // Every control the panel shows, in the order it is drawn: rows top to bottom, left to
        // right within a row.
        const QList<QWidget*> order = view->focusOrder();
        ASSERT_GE(order.size(), 1 + 7 + 1 + 2) << "the gear, seven tiles, the history's refresh, Explore and Quit";
        EXPECT_EQ(order.first(), view->firstFocus());
        EXPECT_EQ(qobject_cast<QPushButton*>(order.last())->text(), QStringLiteral("Quit"));
        for (qsizetype i = 1; i < order.size(); ++i) {
            const QRect before(order.at(i - 1)->mapTo(view, QPoint()), order.at(i - 1)->size());
            const QRect here(order.at(i)->mapTo(view, QPoint()), order.at(i)->size());
            const bool sameRow = here.top() < before.bottom() && before.top() < here.bottom();
            EXPECT_TRUE(sameRow ? here.left() > before.left() : here.top() > before.top())
                << "stop " << i << " is drawn before stop " << i - 1;
        }
        const qsizetype tiles = std::count_if(order.begin(), order.end(),
                                              [](QWidget* w) { return qobject_cast<ProviderTile*>(w) != nullptr; });
        EXPECT_EQ(tiles, store->snapshots().size());

        // The pass starts on the gear; every Tab goes to the next stop, which is in view and
        // ringed on the screen (its pixels change when the focus leaves it).
        order.first()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == order.first(); }, 10000));
        QList<QWidget*> reached{order.first()};
        for (qsizetype i = 0; i < order.size(); ++i) {
            QWidget* focused = order.at(i);
            ASSERT_EQ(QApplication::focusWidget(), focused) << "stop " << i;
            QWidget* viewport = panel.scrollArea()->viewport();
            EXPECT_TRUE(viewport->rect().contains(QRect(focused->mapTo(viewport, QPoint()), focused->size())))
                << "stop " << i << " is out of view";
            const QImage ringed = settled(focused);
            if (i == order.size() / 2 && round > 1)
                store->refresh();  // the tiles take new readings while the focus moves on
            key(XK_Tab);
            QWidget* next = order.at((i + 1) % order.size());
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == next; }, 10000))
                << "Tab from stop " << i << " reached "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
                << " rather than stop " << (i + 1) % order.size();
            if (i + 1 < order.size())
                reached.append(next);
            EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(focused) != ringed; }, 10000))
                << "no ring showed on stop " << i << " (" << focused->metaObject()->className() << ")";
        }
        EXPECT_EQ(reached, order);
        ASSERT_TRUE(QTest::qWaitFor([&] { return store->refreshing().isEmpty(); }, 30000));
    }
}

} // namespace
