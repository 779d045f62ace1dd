// The real executable on a private X display with the release note of its version on screen:
// quitting (asked to stop, or from the notch's menu) leaves the version unseen, so the note
// shows again; closing the window through the window manager records it.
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
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            const QStringList found = windowsNamed(m_app.processId(), QStringLiteral("What.s New"));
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
    const QDeadlineTimer deadline(20000);
    while (m_app.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                        QStringLiteral("click"), QStringLiteral("3")});
        QThread::msleep(400);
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

} // namespace
