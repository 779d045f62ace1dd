// Capture and delivery against terminals exactly as Debian installs them (no resource,
// translation or configuration of ours), each running a program that records every byte
// and every signal the terminal gives it.

#include "X11CaptureFixture.h"

#include "platform/Terminals.h"

#include <QDir>
#include <QStandardPaths>

#include <cctype>

#include <X11/Xlib.h>

using namespace x11test;
using input::DeliveryOutcome;
using input::SendDelivery;

namespace {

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

void PrintTo(const Terminal& terminal, std::ostream* out)
{
    *out << terminal.program;
}

class X11TerminalTest : public X11CaptureTest, public ::testing::WithParamInterface<Terminal> {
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
    }

    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(2000);
        }
        X11CaptureTest::TearDown();
    }

    QString recorded() const { return dir.filePath(QStringLiteral("recorded")); }
    QByteArray file(const char* name) const
    {
        QFile f(recorded() + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray bytes() const { return file("bytes"); }
    QByteArray raised() const { return file("signals"); }

    // The terminal with the recorder in it, in front and ready; windowPid is the process
    // that owns its window (GNOME Terminal's server, not the client that asked for it).
    std::unique_ptr<App> terminal(const QString& firstLine = {})
    {
        const Terminal& t = GetParam();
        QStringList command{QStringLiteral(TV_BYTE_RECORDER), recorded()};
        if (!firstLine.isEmpty())
            command.append(firstLine);
        QStringList arguments;
        if (t.how == Run::ownServer && !startServer(arguments))
            return nullptr;
        if (*t.run)
            arguments.append(QString::fromLatin1(t.run));
        if (t.how == Run::oneString)
            arguments.append(command.join(u' '));
        else
            arguments.append(command);
        auto app = start(QString::fromLatin1(t.program), arguments, QString::fromLatin1(t.appID), environment);
        // The recorder starts once the terminal has its window and its pty: a terminal's first
        // start on a fresh machine reads its fonts and libraries from disk.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(recorded() + QStringLiteral("/ready")); }, kStartWait))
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
        const QString id = QStringLiteral("org.tallyvane.TerminalTest%1").arg(QCoreApplication::applicationPid());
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

    // A key typed now arrives after anything posted before it: once it is in, so is the rest.
    QByteArray bytesUpToAZ()
    {
        keys->post(XK_z, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bytes().endsWith('z'); }, kWait)) << bytes().toHex(' ').constData();
        return bytes();
    }

    std::unique_ptr<input::Delivery> makeDelivery()
    {
        return std::make_unique<input::Delivery>(
            input::Delivery::Services{*front, *keys, timers, clock, {}, &pasteboard, selection.get(), nullptr});
    }

    QProcessEnvironment environment;
    QProcess server;
    qint32 windowPid = 0;
};

TEST_P(X11TerminalTest, CaptureWithNothingSelectedSendsTheProgramNothing)
{
    auto terminal = this->terminal();
    ASSERT_TRUE(terminal);
    selectElsewhere();

    auto controller = makeController();
    controller->capture();
    ASSERT_TRUE(finished());
    EXPECT_EQ(failures, QList<Failure>{GetParam().safeCopy ? Failure::nothingSelected : Failure::nothingSelectedInTerminal});

    EXPECT_EQ(bytesUpToAZ(), QByteArray("z")) << bytes().toHex(' ').constData();
    EXPECT_EQ(raised(), QByteArray());
    EXPECT_EQ(pasteboard.text(), QStringLiteral("the user's clipboard"));
}

TEST_P(X11TerminalTest, CaptureReadsWhatIsSelectedInTheTerminal)
{
    auto terminal = this->terminal(QStringLiteral("capturable"));
    ASSERT_TRUE(terminal);
    // A double click on a word selects it, and the terminal takes PRIMARY. Every row starts
    // with the word: halfway down the window, 30 px in (past urxvt's scroll bar).
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    const Status measured = XGetGeometry(display, terminal->window, &root, &x, &y, &width, &height, &border, &depth);
    XCloseDisplay(display);
    ASSERT_NE(measured, 0);
    // Alacritty holds its selections in a bare window of a second connection, which names no
    // process: the X server's own record of the connection's process says whose it is.
    const auto selected = [&] {
        const std::optional<platform::AppWindow> active = front->activeWindow();
        return active && selection->isOwnedBy(*active);
    };
    // Two clicks make a double click only within the terminal's multi-click time (xterm's is
    // 250 ms): on a busy machine the second can come too late, and a person then clicks twice
    // again. A pause longer than that time first, so no attempt continues the one before.
    for (int attempt = 0; attempt < 3 && !selected(); ++attempt) {
        if (attempt > 0)
            QTest::qWait(600);
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(terminal->window),
                                     QStringLiteral("30"), QString::number(height / 2), QStringLiteral("click"),
                                     QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                                     QStringLiteral("60"), QStringLiteral("1")}),
                  0);
        (void)QTest::qWaitFor(selected, 3000);
    }
    ASSERT_TRUE(selected()) << GetParam().program << " took no selection after three double clicks";

    auto controller = makeController();
    controller->capture();
    ASSERT_TRUE(finished());
    ASSERT_EQ(captured.size(), 1) << (failures.isEmpty() ? "" : input::failureName(failures.first()).toStdString());
    // As the terminal selected it (st takes the end of the line along).
    EXPECT_EQ(captured.first().text.trimmed(), QStringLiteral("capturable"));
    // Read from the selection itself: no key was pressed and the clipboard is the user's.
    ASSERT_TRUE(captured.first().captureMetadata);
    EXPECT_EQ(captured.first().captureMetadata->method, CaptureMetadata::Method::accessibility);
    EXPECT_EQ(pasteboard.text(), QStringLiteral("the user's clipboard"));
    EXPECT_EQ(bytesUpToAZ(), QByteArray("z")) << bytes().toHex(' ').constData();
    EXPECT_EQ(raised(), QByteArray());
}

TEST_P(X11TerminalTest, DeliveryPastesWithTheTerminalsOwnPasteAndSends)
{
    auto terminal = this->terminal();
    ASSERT_TRUE(terminal);
    pasteboard.setText(QStringLiteral("from a note"));
    auto delivery = makeDelivery();
    QList<DeliveryOutcome> outcomes;
    delivery->deliverToApp(SendDelivery::pasteAndSend, windowPid, std::nullopt,
                           [&](DeliveryOutcome o) { outcomes.append(o); });

    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, kWait));
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::sent});
    EXPECT_TRUE(QTest::qWaitFor([&] { return bytes() == "from a note\r"; }, kWait)) << bytes().toHex(' ').constData();
    EXPECT_EQ(raised(), QByteArray());
}

TEST_P(X11TerminalTest, NoKeyWhileAnotherClientHoldsTheKeyboard)
{
    auto terminal = this->terminal();
    ASSERT_TRUE(terminal);
    pasteboard.setText(QStringLiteral("from a note"));
    // A password prompt or a screen locker: another client grabs the whole keyboard.
    Display* prompt = XOpenDisplay(nullptr);
    ASSERT_NE(prompt, nullptr);
    ASSERT_EQ(XGrabKeyboard(prompt, DefaultRootWindow(prompt), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(prompt, False);

    auto controller = makeController();
    controller->capture();
    ASSERT_TRUE(finished());
    EXPECT_TRUE(captured.isEmpty());
    auto delivery = makeDelivery();
    QList<DeliveryOutcome> outcomes;
    delivery->deliverToApp(SendDelivery::pasteAndSend, windowPid, std::nullopt,
                           [&](DeliveryOutcome o) { outcomes.append(o); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.isEmpty(); }, kWait));
    EXPECT_EQ(outcomes, QList<DeliveryOutcome>{DeliveryOutcome::copied});

    XUngrabKeyboard(prompt, CurrentTime);
    XCloseDisplay(prompt);
    EXPECT_EQ(bytesUpToAZ(), QByteArray("z")) << bytes().toHex(' ').constData();
    EXPECT_EQ(raised(), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Stock, X11TerminalTest,
    ::testing::Values(Terminal{"xterm", "XTerm", false}, Terminal{"uxterm", "UXTerm", false},
                      Terminal{"urxvt", "URxvt", true}, Terminal{"stterm", "st-256color", true},
                      Terminal{"kitty", "kitty", true, ""}, Terminal{"alacritty", "Alacritty", true},
                      Terminal{"xfce4-terminal", "Xfce4-terminal", false, "-x"},
                      Terminal{"gnome-terminal", "Gnome-terminal", false, "--", Run::ownServer},
                      Terminal{"terminator", "Terminator", false, "-x"},
                      Terminal{"tilix", "Tilix", false, "-e", Run::oneString},
                      Terminal{"konsole", "konsole", false}),
    [](const ::testing::TestParamInfo<Terminal>& info) {
        std::string name;
        for (const char c : std::string(info.param.program))
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
        return name;
    });

} // namespace
