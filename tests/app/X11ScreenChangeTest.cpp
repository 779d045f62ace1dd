// The composed app on a display whose screen changes size while it runs (RandR, from another X
// client, as a laptop docked or undocked or a monitor swapped changes it): every window opened
// after the change lies wholly on the new screen, also the settings and the welcome tour that
// were open, and moved to the far side, on the larger screen before. A display of its own:
// Xorg with the dummy video driver, whose screen RandR can resize (Xvfb's cannot), and openbox.
// The app runs in its own process on that display (tests/app/ScreenChangeHelper.cpp); the
// windows are measured as the X server has them, frame and title bar included.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <X11/Xlib.h>

#include <optional>

namespace {

// The modes the dummy screen offers; 2560x1440 at 30 Hz keeps within the driver's clock.
constexpr char kXorgConfig[] = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "2560x1440" 156.25 2560 2752 3024 3488 1440 1443 1448 1493 -hsync +vsync
  Modeline "1366x768" 85.50 1366 1436 1579 1792 768 771 774 798 +hsync +vsync
  Modeline "1280x720" 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "2560x1440" "1366x768" "1280x720"
    Virtual 2560 1440
  EndSubSection
EndSection
)";

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

class X11ScreenChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QFile config(m_dir.filePath(QStringLiteral("xorg.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(kXorgConfig);
        config.close();
        // Xorg picks a free display number and writes it once it accepts connections.
        const QString number = m_dir.filePath(QStringLiteral("display"));
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral("sh"),
                       {QStringLiteral("-c"),
                        QStringLiteral("exec Xorg -displayfd 3 -config \"$0\" -logfile \"$1\" -noreset -nolisten tcp "
                                       "-novtswitch -sharevts 3>\"$2\" 2>/dev/null"),
                        config.fileName(), m_dir.filePath(QStringLiteral("xorg.log")), number});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QFile file(number);
                return (file.open(QIODevice::ReadOnly) && file.readAll().trimmed().size() > 0)
                       || m_server.state() == QProcess::NotRunning;
            },
            60000));
        QFile file(number);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "Xorg did not start; see its log";
        m_display = QStringLiteral(":") + QString::fromLatin1(file.readAll().trimmed());
        XSetErrorHandler(ignoreErrors);
        m_x = XOpenDisplay(m_display.toLatin1().constData());
        ASSERT_NE(m_x, nullptr) << m_display.toStdString();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_environment = environment;
        m_windowManager.setProcessEnvironment(environment);
        m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager.start(QStringLiteral("openbox"), {});
        const Atom check = XInternAtom(m_x, "_NET_SUPPORTING_WM_CHECK", False);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(m_x, DefaultRootWindow(m_x), check, 0, 1, False, AnyPropertyType, &type, &format,
                                   &count, &after, &data);
                if (data)
                    XFree(data);
                return count > 0;
            },
            60000))
            << "openbox did not take the screen";

        m_app.setProcessEnvironment(environment);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app.start(QStringLiteral(TV_SCREEN_CHANGE_HELPER), {m_home.path()});
        ASSERT_TRUE(m_app.waitForStarted(20000));
    }

    void TearDown() override
    {
        for (QProcess* process : {&m_app, &m_windowManager}) {
            process->closeWriteChannel();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        if (m_x)
            XCloseDisplay(m_x);
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // A command to the app and its answer.
    QString ask(const QString& command)
    {
        m_app.write((command + QLatin1Char('\n')).toUtf8());
        return answer();
    }
    QString answer()
    {
        QDeadlineTimer deadline(60000);
        while (!m_app.canReadLine() && !deadline.hasExpired() && m_app.state() == QProcess::Running)
            m_app.waitForReadyRead(200);
        return QString::fromUtf8(m_app.readLine()).trimmed();
    }
    // The window id in an answer "shown <id>".
    static Window idIn(const QString& said) { return Window(said.section(QLatin1Char(' '), 1).toULongLong()); }

    // xrandr from the test (another client than the app), then the X server's own size.
    QSize setScreen(const QSize& size)
    {
        QProcess xrandr;
        xrandr.setProcessEnvironment(m_environment);
        xrandr.start(QStringLiteral("xrandr"), {QStringLiteral("-s"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
        xrandr.waitForFinished(20000);
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(m_x, DefaultRootWindow(m_x), &root, &x, &y, &width, &height, &border, &depth);
        return QSize(int(width), int(height));
    }

    // The window as the screen shows it: the window manager's frame round it (title bar and
    // borders), or the window itself when it has none.
    std::optional<QRect> frameOf(Window window)
    {
        XSync(m_x, False);
        const Window rootWindow = DefaultRootWindow(m_x);
        Window top = window;
        while (true) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_x, top, &root, &parent, &children, &count))
                return std::nullopt;
            if (children)
                XFree(children);
            if (parent == rootWindow || parent == 0)
                break;
            top = parent;
        }
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_x, top, &attributes) || attributes.map_state != IsViewable)
            return std::nullopt;
        return QRect(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                     attributes.height + 2 * attributes.border_width);
    }

    // Closed, and let go by the window manager (back on the root, its frame gone): a window
    // shown again before that would be placed by a frame that is still going away.
    bool closed(Window window)
    {
        if (ask(QStringLiteral("hide")) != QLatin1String("hidden"))
            return false;
        return QTest::qWaitFor(
            [&] {
                Window root = 0, parent = 0;
                Window* children = nullptr;
                unsigned count = 0;
                if (!XQueryTree(m_x, window, &root, &parent, &children, &count))
                    return true;
                if (children)
                    XFree(children);
                return parent == root;
            },
            20000);
    }

    // Moves the window's frame as a person dragging it would, through the window manager.
    bool moveTo(Window window, const QPoint& at)
    {
        QProcess xdotool;
        xdotool.setProcessEnvironment(m_environment);
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(window),
                                                  QString::number(at.x()), QString::number(at.y())});
        xdotool.waitForFinished(20000);
        return QTest::qWaitFor(
            [&] {
                const std::optional<QRect> frame = frameOf(window);
                return frame && frame->right() > 1400 && frame->bottom() > 800;
            },
            20000);
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_home;
    QProcess m_server;
    QProcess m_windowManager;
    QProcess m_app;
    QString m_display;
    QProcessEnvironment m_environment;
    Display* m_x = nullptr;
};

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

TEST_F(X11ScreenChangeTest, EveryWindowOpenedAfterTheScreenShrankLiesWhollyOnIt)
{
    const QSize large(2560, 1440);
    const QSize smaller[] = {QSize(1366, 768), QSize(1280, 720)};
    const QString windows[] = {QStringLiteral("settings"), QStringLiteral("tour"), QStringLiteral("whatsnew")};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(setScreen(large), large);
        // On the large screen, each window open and dragged to its lower right part.
        for (const QString& window : windows) {
            SCOPED_TRACE(window.toStdString());
            const QString said = ask(QStringLiteral("show %1 %2").arg(window, sizeText(large)));
            ASSERT_TRUE(said.startsWith(QStringLiteral("shown "))) << said.toStdString();
            ASSERT_TRUE(moveTo(idIn(said), QPoint(1500 + 40 * round, 800)));
            ASSERT_TRUE(closed(idIn(said)));
        }
        for (const QSize& size : smaller) {
            SCOPED_TRACE(sizeText(size).toStdString());
            ASSERT_EQ(setScreen(size), size);
            const QRect screen(QPoint(0, 0), size);
            for (const QString& window : windows) {
                SCOPED_TRACE(window.toStdString());
                const QString said = ask(QStringLiteral("show %1 %2").arg(window, sizeText(size)));
                ASSERT_TRUE(said.startsWith(QStringLiteral("shown "))) << said.toStdString();
                std::optional<QRect> frame;
                // Framed and placed by the window manager, wholly on the screen.
                const bool inside = QTest::qWaitFor(
                    [&] { return (frame = frameOf(idIn(said))).has_value() && screen.contains(*frame); }, 20000);
                ASSERT_TRUE(frame) << "never framed";
                EXPECT_TRUE(inside) << "frame at " << frame->x() << "," << frame->y() << " " << frame->width() << "x"
                                    << frame->height();
                ASSERT_TRUE(closed(idIn(said)));
            }
        }
    }
}

} // namespace
