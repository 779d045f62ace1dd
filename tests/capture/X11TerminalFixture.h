#pragma once

// Terminals exactly as Debian installs them (no resource, translation or configuration of
// ours), each running a program that records every byte and every signal the terminal
// gives it (ByteRecorder.cpp), started once per test and ended with it.

#include "X11CaptureFixture.h"

#include "platform/Terminals.h"

#include <QDir>
#include <QStandardPaths>

#include <cctype>
#include <csignal>

#include <X11/Xlib.h>

namespace x11test {

// How a terminal is started with a command in it, as its manual page gives it.
enum class Run {
    arguments,          // <run> program arguments…
    oneString,          // <run> "program arguments…" (Tilix parses the string itself)
    ownServer,          // GNOME Terminal: a server of our own, and its client with -- program…
};

struct Terminal {
    const char* program;
    const char* appID; // its WM_CLASS class
    bool safeCopy;     // whether its table entry has a copy chord
    const char* run = "-e"; // what comes before the command ("" for none)
    Run how = Run::arguments;
};

inline void PrintTo(const Terminal& terminal, std::ostream* out)
{
    *out << terminal.program;
}

class X11TerminalFixture : public X11CaptureTest, public ::testing::WithParamInterface<Terminal> {
protected:
    void SetUp() override
    {
        X11CaptureTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(GetParam().program)).isEmpty())
            << GetParam().program << " is missing: scripts/setup installs it";
        ASSERT_TRUE(QDir().mkpath(recorded()));
        // A home of its own, so that nobody's settings for the terminal change what it does.
        const QString home = dir.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home));
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        // Tilix hands a second start over to the instance already registered on the session bus,
        // which opens the window on its own display: tests running side by side would take each
        // other's windows. Each test gives it a session bus of its own, as a login of its own would.
        // MATE Terminal's factory is the same.
        if (qstrcmp(GetParam().program, "tilix") == 0 || qstrcmp(GetParam().program, "mate-terminal") == 0) {
            bus.setProgram(QStringLiteral("dbus-daemon"));
            bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
            bus.start();
            ASSERT_TRUE(bus.waitForStarted(10000)) << "dbus-daemon did not start";
            QDeadlineTimer deadline(10000);
            while (!bus.canReadLine() && !deadline.hasExpired())
                bus.waitForReadyRead(100);
            const QString address = QString::fromUtf8(bus.readLine()).trimmed();
            ASSERT_FALSE(address.isEmpty()) << "dbus-daemon gave no address";
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        }
    }

    void TearDown() override
    {
        for (QProcess* process : {&server, &manager, &managerBus}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(2000);
            }
        }
        X11CaptureTest::TearDown();
        if (bus.state() != QProcess::NotRunning) {
            bus.kill();
            bus.waitForFinished(2000);
        }
    }

    QString recorded() const { return dir.filePath(QStringLiteral("recorded")); }
    // What a second recorder (in a second window) writes to.
    QString recordedSecond() const { return dir.filePath(QStringLiteral("recorded-second")); }
    QByteArray file(const char* name, const QString& folder = {}) const
    {
        QFile f((folder.isEmpty() ? recorded() : folder) + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray bytes(const QString& folder = {}) const { return file("bytes", folder); }
    // Forgets what was recorded so far (the recorder appends).
    void clearBytes(const QString& folder = {}) const
    {
        QFile((folder.isEmpty() ? recorded() : folder) + QStringLiteral("/bytes")).resize(0);
    }
    // The recorder's process id: the agent running in the terminal.
    qint32 recorderPid(const QString& folder = {}) const { return file("pid", folder).toInt(); }

    // A clipboard manager as Debian installs it (parcellite, unconfigured, with a home and a
    // session bus of its own), running once it has made its windows: it reads every new
    // selection of ours the moment we take it.
    bool startClipboardManager(const QString& program = QStringLiteral("parcellite"))
    {
        managerBus.start(QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!managerBus.waitForStarted(kWait))
            return false;
        QDeadlineTimer deadline(kWait);
        while (!managerBus.canReadLine() && !deadline.hasExpired())
            managerBus.waitForReadyRead(100);
        QProcessEnvironment env = environment;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(managerBus.readLine()).trimmed());
        manager.setProcessEnvironment(env);
        manager.start(program, {});
        if (!manager.waitForStarted(kWait))
            return false;
        const QString pid = QString::number(manager.processId());
        return QTest::qWaitFor([&] {
            QProcess search;
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"), pid});
            if (!search.waitForFinished(kWait) || search.exitCode() != 0)
                return false;
            managerWindow = platform::AppWindow{search.readAllStandardOutput().split('\n').first().trimmed().toULongLong(),
                                                qint32(manager.processId()), {}, {}};
            return managerWindow.window != 0;
        }, kStartWait) && managerWatches();
    }
    // A clipboard manager shows its window before it watches the clipboard: a text is put on the
    // clipboard, a new one each second, until the manager has read one.
    bool managerWatches()
    {
        const quint64 before = managerReads();
        const QDeadlineTimer deadline(kStartWait);
        for (int probe = 0; !deadline.hasExpired(); ++probe) {
            pasteboard.setText(QStringLiteral("clipboard manager probe %1").arg(probe));
            if (QTest::qWaitFor([&] { return managerReads() > before; }, 1000))
                return true;
        }
        return false;
    }
    // How often the clipboard manager has read our CLIPBOARD so far.
    quint64 managerReads() { return pasteboard.textHandedOut(managerWindow).value_or(0); }
    // Makes the recorder turn on bracketed paste, as an agent such as Claude Code does, and
    // waits until the terminal has read that.
    bool turnOnBracketedPaste() const
    {
        const qint32 pid = recorderPid();
        if (pid <= 0 || ::kill(pid, SIGUSR1) != 0)
            return false;
        return QTest::qWaitFor([&] { return QFile::exists(recorded() + QStringLiteral("/bracketed")); }, kWait);
    }
    QByteArray raised() const { return file("signals"); }

    // The terminal with the recorder in it, in front and ready; windowPid is the process
    // that owns its window (GNOME Terminal's server, not the client that asked for it).
    std::unique_ptr<App> terminal(const QString& firstLine = {}, const QString& folder = {},
                                  const QList<std::uint32_t>& besides = {})
    {
        const Terminal& t = GetParam();
        const QString into = folder.isEmpty() ? recorded() : folder;
        EXPECT_TRUE(QDir().mkpath(into));
        QStringList command{QStringLiteral(TV_BYTE_RECORDER), into};
        if (!firstLine.isEmpty())
            command.append(firstLine);
        QStringList arguments;
        if (t.how == Run::ownServer && server.state() == QProcess::NotRunning && !startServer(arguments))
            return nullptr;
        if (t.how == Run::ownServer && arguments.isEmpty())
            arguments << QStringLiteral("--app-id") << serverID() << QStringLiteral("--wait");
        if (*t.run)
            arguments.append(QString::fromLatin1(t.run));
        if (t.how == Run::oneString)
            arguments.append(command.join(u' '));
        else
            arguments.append(command);
        auto app = start(QString::fromLatin1(t.program), arguments, QString::fromLatin1(t.appID), environment, besides);
        // The recorder starts once the terminal has its window and its pty: a terminal's first
        // start on a fresh machine reads its fonts and libraries from disk.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(into + QStringLiteral("/ready")); }, kStartWait))
            << t.program << " never started the recorder";
        EXPECT_TRUE(bringForward(*app, false));
        const std::optional<platform::AppWindow> front = this->front->activeWindow();
        EXPECT_TRUE(front && front->isTerminal());
        EXPECT_NE(front ? platform::terminalBindings(*front) : nullptr, nullptr) << (front ? front->appID().toStdString() : "");
        windowPid = front && front->pid ? *front->pid : 0;
        return app;
    }

    // GNOME Terminal's windows belong to a server that D-Bus would start with the bus's own
    // environment; one under an application id of our own has ours, and ends with the test.
    bool startServer(QStringList& clientArguments)
    {
        const QString id = serverID();
        server.setProcessEnvironment(environment);
        server.start(QStringLiteral("/usr/libexec/gnome-terminal-server"), {QStringLiteral("--app-id"), id});
        if (!server.waitForStarted(kWait)) {
            ADD_FAILURE() << "gnome-terminal-server did not start";
            return false;
        }
        const bool onTheBus = QTest::qWaitFor([&] {
            QProcess ask;
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
                       QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                       QStringLiteral("string:") + id});
            return ask.waitForFinished(kWait) && ask.readAllStandardOutput().contains("boolean true");
        }, kWait);
        if (!onTheBus) {
            ADD_FAILURE() << "gnome-terminal-server never took its name on the session bus";
            return false;
        }
        clientArguments << QStringLiteral("--app-id") << id << QStringLiteral("--wait");
        return true;
    }
    static QString serverID() { return QStringLiteral("org.tallyvane.TerminalTest%1").arg(QCoreApplication::applicationPid()); }

    // A key typed now arrives after anything posted before it: once it is in, so is the rest.
    QByteArray bytesUpToAZ()
    {
        keys->post(XK_z, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bytes().endsWith('z'); }, kWait)) << bytes().toHex(' ').constData();
        return bytes();
    }

    QProcessEnvironment environment;
    QProcess server;
    QProcess bus; // tilix's and MATE Terminal's own session bus
    QProcess manager;    // the clipboard manager
    platform::AppWindow managerWindow;
    QProcess managerBus; // its session bus
    qint32 windowPid = 0;
};

// Every terminal of the table, started as its manual page gives it.
inline auto stockTerminals()
{
    return ::testing::Values(Terminal{"xterm", "XTerm", false}, Terminal{"uxterm", "UXTerm", false},
                             Terminal{"urxvt", "URxvt", true}, Terminal{"stterm", "st-256color", true},
                             Terminal{"kitty", "kitty", true, ""}, Terminal{"alacritty", "Alacritty", true},
                             Terminal{"xfce4-terminal", "Xfce4-terminal", false, "-x"},
                             Terminal{"gnome-terminal", "Gnome-terminal", false, "--", Run::ownServer},
                             Terminal{"terminator", "Terminator", false, "-x"},
                             Terminal{"tilix", "Tilix", false, "-e", Run::oneString},
                             Terminal{"konsole", "konsole", false},
                             Terminal{"lxterminal", "Lxterminal", false},
                             Terminal{"qterminal", "qterminal", false},
                             Terminal{"mate-terminal", "Mate-terminal", false, "-x"},
                             Terminal{"sakura", "Sakura", false});
}

inline std::string terminalTestName(const ::testing::TestParamInfo<Terminal>& info)
{
    std::string name;
    for (const char c : std::string(info.param.program))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

} // namespace x11test
