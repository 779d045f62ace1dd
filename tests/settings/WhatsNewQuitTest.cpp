// The real executable on a private X display with the release note of its version on screen:
// quitting (asked to stop, or from the notch's menu) leaves the version unseen, so the note
// shows again; closing the window through the window manager, or Return, records it. The note and the
// welcome tour ask the window manager for a title and a close button only.
#include "core/UserDefaults.h"
#include "settings/Updater.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QHash>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

constexpr const char* kOlderVersion = "2.2.6";

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The app's visible windows whose title matches this regular expression whole.
QStringList windowsNamed(qint64 pid, const QString& title)
{
    const QString out = run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                             QString::number(pid), QStringLiteral("--name"),
                             QStringLiteral("^") + title + QStringLiteral("$")});
    return out.isEmpty() ? QStringList{} : out.split(QLatin1Char('\n'));
}

// A window property as xprop prints it, after the "=": the numbers or atom names.
QStringList propertyValues(const QString& window, const QString& property)
{
    const QString out = run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, property});
    const qsizetype equals = out.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {};
    QStringList values = out.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& value : values)
        value = value.trimmed();
    return values;
}

// Motif window manager hints, as Xm defines them: the flags say which words are set.
constexpr unsigned kMwmFunctionsSet = 1u << 0;
constexpr unsigned kMwmDecorationsSet = 1u << 1;
constexpr unsigned kMwmFunctionAll = 1u << 0;
constexpr unsigned kMwmFunctionMinimize = 1u << 3;
constexpr unsigned kMwmFunctionMaximize = 1u << 4;
constexpr unsigned kMwmFunctionClose = 1u << 5;
constexpr unsigned kMwmDecorationAll = 1u << 0;
constexpr unsigned kMwmDecorationTitle = 1u << 3;
constexpr unsigned kMwmDecorationMinimize = 1u << 5;
constexpr unsigned kMwmDecorationMaximize = 1u << 6;

// What the window asks of any window manager: a title bar and closing, and nothing to
// minimise, maximise or resize. (openbox draws its minimise button whatever a window asks;
// the hints are for every window manager that honours them.)
void expectTitledAndClosableOnly(const QString& window)
{
    const QStringList motif = propertyValues(window, QStringLiteral("_MOTIF_WM_HINTS"));
    ASSERT_GE(motif.size(), 3) << "no Motif hints on the window";
    bool ok = false;
    const unsigned flags = motif.at(0).toUInt(&ok, 0);
    ASSERT_TRUE(ok);
    const unsigned functions = motif.at(1).toUInt(&ok, 0);
    ASSERT_TRUE(ok);
    const unsigned decorations = motif.at(2).toUInt(&ok, 0);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(flags & kMwmFunctionsSet);
    ASSERT_TRUE(flags & kMwmDecorationsSet);
    EXPECT_FALSE(functions & kMwmFunctionAll);
    EXPECT_TRUE(functions & kMwmFunctionClose);
    EXPECT_FALSE(functions & kMwmFunctionMinimize);
    EXPECT_FALSE(functions & kMwmFunctionMaximize);
    EXPECT_FALSE(decorations & kMwmDecorationAll);
    EXPECT_TRUE(decorations & kMwmDecorationTitle);
    EXPECT_FALSE(decorations & kMwmDecorationMinimize);
    EXPECT_FALSE(decorations & kMwmDecorationMaximize);

    // A fixed size: the window manager offers neither maximising nor resizing.
    const QStringList actions = propertyValues(window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
    ASSERT_FALSE(actions.isEmpty()) << "the window manager published no allowed actions";
    EXPECT_TRUE(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"))) << actions.join(QLatin1Char(' ')).toStdString();
    for (const char* offered : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        EXPECT_FALSE(actions.contains(QLatin1String(offered))) << offered;
}

// Closes a window the way a person does without the mouse: the window manager's own
// close key (Alt+F4 in openbox's stock bindings), which asks the app to close it.
void closeThroughTheWindowManager(const QString& window)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")});
}

class WhatsNewQuitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        std::unique_ptr<QSettings> defaults = openUserDefaults();
        // Updated from an older version: the running version's note is due.
        defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
        defaults->setValue(QStringLiteral("lastSeenVersion"), QString::fromLatin1(kOlderVersion));
        defaults->sync();
    }

    // Starts the app and waits for its What's New window.
    QString launch()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_app.setProcessEnvironment(environment);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app.start(QStringLiteral(TV_TALLYVANE_EXE), {});
        if (!m_app.waitForStarted(10000))
            return {};
        return waitForWindow(QStringLiteral("What.s New"));
    }

    // The app's visible window whose title matches, once it shows.
    QString waitForWindow(const QString& title)
    {
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            const QStringList found = windowsNamed(m_app.processId(), title);
            if (!found.isEmpty())
                return found.first();
            QThread::msleep(100);
        }
        return {};
    }

    QVariant seenVersion() const
    {
        std::unique_ptr<QSettings> defaults = openUserDefaults();
        return defaults->value(QStringLiteral("lastSeenVersion"));
    }

    void TearDown() override
    {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
    }

    TempHome m_home;
    QProcess m_app;
};

TEST_F(WhatsNewQuitTest, AskedToStopWithTheNoteOpenLeavesItUnseen)
{
    const QString window = launch();
    ASSERT_FALSE(window.isEmpty()) << "no What's New window";
    ::kill(pid_t(m_app.processId()), SIGTERM);
    ASSERT_TRUE(m_app.waitForFinished(20000));
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(seenVersion(), QVariant(QString::fromLatin1(kOlderVersion)));

    // The next launch shows the note again.
    const QString again = launch();
    EXPECT_FALSE(again.isEmpty()) << "the note did not show again";
}

TEST_F(WhatsNewQuitTest, QuittingFromTheNotchMenuLeavesItUnseen)
{
    ASSERT_FALSE(launch().isEmpty()) << "no What's New window";
    // The notch hugs the right edge of the screen; its context menu ends with Quit.
    const QStringList screen = run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}).split(QLatin1Char(' '));
    ASSERT_EQ(screen.size(), 2);
    const int screenWidth = screen.at(0).toInt();
    int x = -1;
    int y = -1;
    const QDeadlineTimer found(15000);
    while (x < 0 && !found.hasExpired()) {
        const QString out = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                            QStringLiteral("--pid"), QString::number(m_app.processId())});
        for (const QString& id : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QHash<QString, int> g;
            const QString shell = run(QStringLiteral("xdotool"),
                                      {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
            for (const QString& line : shell.split(QLatin1Char('\n'))) {
                const QStringList pair = line.split(QLatin1Char('='));
                if (pair.size() == 2)
                    g.insert(pair.at(0), pair.at(1).toInt());
            }
            if (g.value(QStringLiteral("WIDTH")) > 0
                && g.value(QStringLiteral("X")) + g.value(QStringLiteral("WIDTH")) >= screenWidth - 2) {
                x = g.value(QStringLiteral("X")) + g.value(QStringLiteral("WIDTH")) - 5;
                y = g.value(QStringLiteral("Y")) + g.value(QStringLiteral("HEIGHT")) / 2;
            }
        }
        if (x < 0)
            QThread::msleep(100);
    }
    ASSERT_GE(x, 0) << "no notch window on screen";
    // The keys go to the menu once it shows (a window more of the app's); a click that opened
    // nothing, or keys that found no menu, are tried again.
    const auto shown = [&] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--pid"), QString::number(m_app.processId())})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    };
    const QDeadlineTimer deadline(30000);
    while (m_app.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        const qsizetype before = shown();
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                        QStringLiteral("click"), QStringLiteral("3")});
        const QDeadlineTimer menuDeadline(5000);
        while (shown() <= before && !menuDeadline.hasExpired())
            QThread::msleep(50);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
        m_app.waitForFinished(2000);
    }
    ASSERT_EQ(m_app.state(), QProcess::NotRunning) << "the notch menu did not quit the app";
    EXPECT_EQ(m_app.exitCode(), 0);
    EXPECT_EQ(seenVersion(), QVariant(QString::fromLatin1(kOlderVersion)));
}

TEST_F(WhatsNewQuitTest, TheWindowManagersCloseRecordsTheVersion)
{
    const QString window = launch();
    ASSERT_FALSE(window.isEmpty()) << "no What's New window";
    closeThroughTheWindowManager(window);
    const QDeadlineTimer deadline(10000);
    while (seenVersion() != QVariant(appVersion()) && !deadline.hasExpired())
        QThread::msleep(100);
    EXPECT_EQ(seenVersion(), QVariant(appVersion()));
    const QDeadlineTimer gone(10000);
    while (!windowsNamed(m_app.processId(), QStringLiteral("What.s New")).isEmpty() && !gone.hasExpired())
        QThread::msleep(100);
    EXPECT_TRUE(windowsNamed(m_app.processId(), QStringLiteral("What.s New")).isEmpty());

    ::kill(pid_t(m_app.processId()), SIGTERM);
    ASSERT_TRUE(m_app.waitForFinished(20000));
    EXPECT_EQ(seenVersion(), QVariant(appVersion()));
}

TEST_F(WhatsNewQuitTest, ReturnFromTheKeyboardContinues)
{
    const QString window = launch();
    ASSERT_FALSE(window.isEmpty()) << "no What's New window";
    // A real key from another client, to the window the window manager made active.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    const QDeadlineTimer deadline(10000);
    while (seenVersion() != QVariant(appVersion()) && !deadline.hasExpired())
        QThread::msleep(100);
    EXPECT_EQ(seenVersion(), QVariant(appVersion()));
    const QDeadlineTimer gone(10000);
    while (!windowsNamed(m_app.processId(), QStringLiteral("What.s New")).isEmpty() && !gone.hasExpired())
        QThread::msleep(100);
    EXPECT_TRUE(windowsNamed(m_app.processId(), QStringLiteral("What.s New")).isEmpty());
}

TEST_F(WhatsNewQuitTest, TheNoteAndTheTourAreTitledAndClosableOnly)
{
    // A first launch: the release note, and the welcome tour once the note is closed.
    {
        std::unique_ptr<QSettings> defaults = openUserDefaults();
        defaults->remove(QStringLiteral("hasLaunchedBefore"));
        defaults->remove(QStringLiteral("lastSeenVersion"));
        defaults->sync();
    }
    const QString note = launch();
    ASSERT_FALSE(note.isEmpty()) << "no What's New window";
    {
        SCOPED_TRACE("What's New");
        expectTitledAndClosableOnly(note);
    }
    closeThroughTheWindowManager(note);
    const QString tour = waitForWindow(QStringLiteral("Explore Tallyvane"));
    ASSERT_FALSE(tour.isEmpty()) << "no welcome tour after the note";
    SCOPED_TRACE("welcome tour");
    expectTitledAndClosableOnly(tour);
}

} // namespace
