// The real executable on a private X display: launched with a fresh home, quit through the
// notch's menu, checked for the order in which it stops and for anything it leaves behind.
#include "core/UserDefaults.h"
#include "settings/Updater.h"
#include "support/HostileFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Processes whose parent is this test: with this test as the subreaper, whatever the app left
// running after it ended is found here.
QList<pid_t> childrenOfThisProcess()
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        // "pid (name) state ppid ...": the name may hold spaces, so read after the last ')'.
        const QStringList fields = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() > 1 && fields.at(1).toInt() == ::getpid() && fields.at(0) != QLatin1String("Z"))
            found.append(pid);
    }
    return found;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometryOf(const QString& window)
{
    Geometry g;
    const QString out = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QStringList pair = line.split(QLatin1Char('='));
        if (pair.size() != 2)
            continue;
        const int value = pair.at(1).toInt();
        if (pair.at(0) == QLatin1String("X"))
            g.x = value;
        else if (pair.at(0) == QLatin1String("Y"))
            g.y = value;
        else if (pair.at(0) == QLatin1String("WIDTH"))
            g.width = value;
        else if (pair.at(0) == QLatin1String("HEIGHT"))
            g.height = value;
    }
    return g;
}

QStringList visibleWindowsOf(qint64 pid)
{
    const QString out = run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                             QString::number(pid)});
    return out.isEmpty() ? QStringList{} : out.split(QLatin1Char('\n'));
}

} // namespace

TEST(FullLaunchTest, StartsEveryComponentAndQuitsFromTheNotchMenuInStopOrderLeavingNothing)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    TempHome home;
    {
        // Not a first launch and nothing new: no welcome or what's-new window takes the focus.
        std::unique_ptr<QSettings> defaults = openUserDefaults();
        defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
        defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
        defaults->sync();
    }

    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    // What the app logs is read from its stderr, also where a journal runs.
    environment.insert(QStringLiteral("TALLYVANE_LOG"), QStringLiteral("stderr"));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(TV_TALLYVANE_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    QByteArray log;
    const QDeadlineTimer launchDeadline(30000);
    while (!log.contains("launch finished") && !launchDeadline.hasExpired()) {
        app.waitForReadyRead(500);
        log += app.readAllStandardError();
    }
    ASSERT_TRUE(log.contains("launch finished")) << log.constData();

    // The notch panel hugs the right edge of the screen (the default edge).
    const QStringList screen = run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}).split(QLatin1Char(' '));
    ASSERT_EQ(screen.size(), 2);
    const int screenWidth = screen.at(0).toInt();
    QString notch;
    Geometry notchGeometry;
    const QDeadlineTimer windowDeadline(15000);
    while (notch.isEmpty() && !windowDeadline.hasExpired()) {
        for (const QString& window : visibleWindowsOf(app.processId())) {
            const Geometry g = geometryOf(window);
            if (g.width > 0 && g.x + g.width >= screenWidth - 2) {
                notch = window;
                notchGeometry = g;
            }
        }
        if (notch.isEmpty())
            QThread::msleep(100);
    }
    ASSERT_FALSE(notch.isEmpty()) << "no notch window on screen";

    // Quit Tallyvane: the last item of the context menu of the notch, which sits against the
    // screen's edge halfway down its (mostly transparent) panel.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(notchGeometry.x + notchGeometry.width - 5),
         QString::number(notchGeometry.y + notchGeometry.height / 2)});
    // The keys go to the menu once it shows (a window more of the app's); a click that opened
    // nothing, or keys that found no menu, are tried again.
    const QDeadlineTimer quitDeadline(30000);
    while (app.state() != QProcess::NotRunning && !quitDeadline.hasExpired()) {
        const qsizetype shown = visibleWindowsOf(app.processId()).size();
        run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")});
        const QDeadlineTimer menuDeadline(5000);
        while (visibleWindowsOf(app.processId()).size() <= shown && !menuDeadline.hasExpired())
            QThread::msleep(50);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
        app.waitForFinished(2000);
    }
    ASSERT_EQ(app.state(), QProcess::NotRunning) << "the notch menu did not quit the app";
    log += app.readAllStandardError();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << log.constData();
    EXPECT_FALSE(log.contains("asked to terminate"));

    // Every component that runs timers, watchers or child processes stopped, in this order.
    const char* const steps[] = {"stop: catalog", "stop: notes and draft", "stop: usage store", "stop: shortcuts",
                                 "stop: spaces", "stop: session monitors", "stop: notch"};
    qsizetype previous = -1;
    for (const char* step : steps) {
        const qsizetype at = log.indexOf(step);
        EXPECT_GT(at, previous) << step << "\n" << log.constData();
        previous = at;
    }

    // Nothing left behind: no window of the app, no process it started.
    EXPECT_TRUE(visibleWindowsOf(app.processId()).isEmpty());
    const QList<pid_t> left = childrenOfThisProcess();
    for (pid_t pid : left)
        ::kill(pid, SIGKILL);
    EXPECT_TRUE(left.isEmpty()) << left.size() << " processes left running";
}

TEST(FullLaunchTest, FifosInPlaceOfFilesHoldNeitherTheLaunchNorTheQuit)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));

    // Our own preferences, Codex's and Cursor's databases and two sign-in files are FIFOs: a
    // plain open of any of them waits for a writer that never comes.
    TempHome home;
    QStringList fifos{QStringLiteral("/.config/com.orvale.tallyvane/defaults.json"),
                      QStringLiteral("/.codex/state_5.sqlite"),
                      QStringLiteral("/.config/Cursor/User/globalStorage/state.vscdb"),
                      QStringLiteral("/.codex/auth.json"), QStringLiteral("/.claude/.credentials.json")};
    for (QString& fifo : fifos) {
        fifo.prepend(home.path());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(fifo).path()));
        ASSERT_TRUE(hostile::makeFifo(fifo)) << qPrintable(fifo);
    }

    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    // What the app logs is read from its stderr, also where a journal runs.
    environment.insert(QStringLiteral("TALLYVANE_LOG"), QStringLiteral("stderr"));
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(TV_TALLYVANE_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    QByteArray log;
    const QDeadlineTimer launchDeadline(30000);
    while (!log.contains("launch finished") && !launchDeadline.hasExpired()) {
        app.waitForReadyRead(500);
        log += app.readAllStandardError();
    }
    const bool launched = log.contains("launch finished");
    if (!launched)
        ::kill(pid_t(app.processId()), SIGKILL);
    ASSERT_TRUE(launched) << log.constData();
    EXPECT_TRUE(log.contains("preferences file not read")) << log.constData();

    // The providers whose sign-ins are FIFOs have had their first look and said what they found
    // (each logs its state once, by its name: "Codex: <code>" or "Codex failed: <code>"); the session monitors
    // started before the launch finished and read at once.
    const auto lookedAt = [&](const char* provider) {
        const QByteArray name(provider);
        return log.contains(QByteArray("usage info: " + name + ": "))
               || log.contains(QByteArray("usage warning: " + name + " failed: "))
               || log.contains(QByteArray("usage error: " + name + " failed: "));
    };
    const QDeadlineTimer lookDeadline(30000);
    while (!(lookedAt("Claude") && lookedAt("Codex") && lookedAt("Cursor")) && !lookDeadline.hasExpired()) {
        app.waitForReadyRead(500);
        log += app.readAllStandardError();
    }
    EXPECT_TRUE(lookedAt("Claude") && lookedAt("Codex") && lookedAt("Cursor")) << log.constData();
    ::kill(pid_t(app.processId()), SIGTERM);
    const bool ended = app.waitForFinished(10000);
    if (!ended)
        ::kill(pid_t(app.processId()), SIGKILL);
    ASSERT_TRUE(ended) << "still running 10 s after SIGTERM";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);

    // Nothing was put in their place.
    for (const QString& fifo : fifos) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << qPrintable(fifo);
    }
}

// A launch that cannot run says why, on stderr and in a window, and ends when that window is
// closed: another session's instance on the same data (its lock held here), a lock file in the
// runtime folder that is a link, the data folder's lock a folder or a link, or a read-only home
// (as root, whom permissions do not stop, a read-only bind mount in a mount namespace of the
// app's own).
TEST(FullLaunchTest, ALaunchThatCannotRunSaysWhyAndEndsWhenTheMessageIsClosed)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    struct Case {
        const char* name;
        const char* said;
    };
    const Case cases[] = {
        {"another session", "started in another session"},
        {"linked lock", "A symbolic link stands where Tallyvane's lock file goes"},
        {"data lock a folder", "Move that folder away"},
        {"data lock a link", "Remove that link"},
        {"read-only home", "must be writable (it is on a read-only file system)"},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        TempHome home;
        const QString data = home.path() + QStringLiteral("/.local/share/com.orvale.tallyvane");
        ASSERT_TRUE(QDir().mkpath(data));
        const QString dataLock = data + QStringLiteral("/instance.lock");
        int held = -1;
        QString program = QStringLiteral(TV_TALLYVANE_EXE);
        QStringList arguments;
        QTemporaryDir runtimeElsewhere;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (name == "another session") {
            held = ::open(QFile::encodeName(dataLock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        } else if (name == "linked lock") {
            const QString runtime = home.path() + QStringLiteral("/.run/com.orvale.tallyvane");
            ASSERT_TRUE(QDir().mkpath(runtime));
            ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/elsewhere"), runtime + QStringLiteral("/instance.lock")));
        } else if (name == "data lock a folder") {
            ASSERT_TRUE(QDir().mkdir(dataLock));
        } else if (name == "data lock a link") {
            ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/elsewhere"), dataLock));
        } else {
            // The runtime folder is elsewhere, as /run/user is; only the home is read-only.
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeElsewhere.path());
            if (::geteuid() == 0) {
                arguments = QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                        QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("mount -o bind,ro \"$0\" \"$0\" && exec \"$1\""), home.path(),
                                        program};
                program = QStringLiteral("unshare");
            } else {
                for (const QString& folder : QStringList{data, home.path() + QStringLiteral("/.local/share"),
                                              home.path() + QStringLiteral("/.local"), home.path()})
                    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            }
        }

        QProcess app;
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
        app.setProcessEnvironment(environment);
        // unshare and sh each run the next program in their own place: the process is the app.
        app.start(program, arguments);
        ASSERT_TRUE(app.waitForStarted(10000)) << c.name;

        QByteArray log;
        QStringList windows;
        const QDeadlineTimer deadline(30000);
        while ((windows.isEmpty() || !log.contains(c.said)) && !deadline.hasExpired()
               && app.state() != QProcess::NotRunning) {
            app.waitForReadyRead(200);
            log += app.readAllStandardError();
            windows = visibleWindowsOf(app.processId());
        }
        EXPECT_TRUE(log.contains(c.said)) << c.name << log.constData();
        ASSERT_EQ(windows.size(), 1) << c.name << log.constData();
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), windows.first(),
                                        QStringLiteral("key"), QStringLiteral("Return")});
        const bool ended = app.waitForFinished(10000);
        if (!ended)
            ::kill(pid_t(app.processId()), SIGKILL);
        ASSERT_TRUE(ended) << c.name;
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(app.exitCode(), 1) << c.name;
        // Nothing of the app's was started: no notes folder, no settings file.
        EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/Workspace"))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/.config/com.orvale.tallyvane/defaults.json")))
            << c.name;
        if (name != "another session" && name != "linked lock") {
            EXPECT_TRUE(log.contains(QFile::encodeName(dataLock))) << c.name << log.constData();
        }
        if (held >= 0)
            ::close(held);
        for (const QString& folder : QStringList{home.path(), home.path() + QStringLiteral("/.local"),
                                      home.path() + QStringLiteral("/.local/share"), data})
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}
