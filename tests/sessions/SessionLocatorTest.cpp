#include "sessions/SessionLocator.h"

#include "platform/Desktops.h"
#include "platform/ProcessInfo.h"
#include "platform/testing/RecordingDesktops.h"
#include "sessions/SessionPrinters.h"

#include <gtest/gtest.h>

#include <QHash>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using platform::WindowInfo;

constexpr qint32 kAgent = 500;     // a command-line agent
constexpr qint32 kShell = 400;     // its shell
constexpr qint32 kTerminal = 300;  // the terminal that owns the windows
constexpr qint32 kEditor = 700;

WindowInfo window(std::uint32_t number, qint32 owner, int desktop, const QString& appID = QStringLiteral("XTerm"),
                  bool normal = true)
{
    return WindowInfo{number, owner, desktop, appID, normal};
}

class SessionLocatorTest : public ::testing::Test {
protected:
    SessionLocatorTest()
    {
        chains.insert(kAgent, {kAgent, kShell, kTerminal});
        desktops.count = 4;
    }

    SessionLocator locator()
    {
        return SessionLocator(desktops, windows, [this](qint32 pid) { return chains.value(pid, {pid}); });
    }

    platform::RecordingDesktops desktops;
    platform::RecordingWindowList windows;
    QHash<qint32, QList<qint32>> chains;
};

TEST_F(SessionLocatorTest, AnAgentInATerminalIsPlacedAtTheTerminalWindow)
{
    windows.list = {window(0x30, kTerminal, 2), window(0x20, kTerminal, 1), window(0x90, kEditor, 1)};
    desktops.current = 2;
    EXPECT_EQ(locator().place(kAgent, std::nullopt), (SessionPlace{2, 4, kTerminal, 0x30}));
    // No terminal window on the current desktop: the lowest window id.
    desktops.current = 0;
    EXPECT_EQ(locator().place(kAgent, std::nullopt), (SessionPlace{1, 4, kTerminal, 0x20}));
}

TEST_F(SessionLocatorTest, WindowsOnEveryDesktopAndPanelsAreNotChosenOverAnApplicationWindow)
{
    windows.list = {window(0x10, kTerminal, WindowInfo::kAllDesktops), window(0x11, kTerminal, 0, {}, false),
                    window(0x50, kTerminal, 3), window(0x12, kTerminal, WindowInfo::kNoDesktop)};
    desktops.current = 0;
    EXPECT_EQ(locator().place(kAgent, std::nullopt), (SessionPlace{3, 4, kTerminal, 0x50}));

    // With nothing else, the sticky window stands on the current desktop.
    windows.list = {window(0x10, kTerminal, WindowInfo::kAllDesktops)};
    desktops.current = 1;
    EXPECT_EQ(locator().place(kAgent, std::nullopt), (SessionPlace{1, 4, kTerminal, 0x10}));
}

TEST_F(SessionLocatorTest, FallsBackToTheBundleIdentifierAndGivesNothingWithoutEither)
{
    windows.list = {window(0x40, kEditor, 2, QStringLiteral("Cursor"))};
    const QString cursor = QStringLiteral("com.todesktop.230313mzl4w4u92");
    EXPECT_EQ(locator().place(kAgent, cursor), (SessionPlace{2, 4, kEditor, 0x40}));
    EXPECT_EQ(locator().place(std::nullopt, cursor), (SessionPlace{2, 4, kEditor, 0x40}));
    EXPECT_EQ(locator().place(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(locator().place(kAgent, QStringLiteral("com.openai.codex")), std::nullopt);
}

TEST_F(SessionLocatorTest, NoPlaceWithoutAWindowManager)
{
    windows.list = {window(0x30, kTerminal, 2)};
    desktops.available = false;
    EXPECT_FALSE(locator().isAvailable());
    EXPECT_EQ(locator().place(kAgent, std::nullopt), std::nullopt);
    desktops.available = true;
    windows.available = false;
    EXPECT_EQ(locator().place(kAgent, std::nullopt), std::nullopt);
}

TEST_F(SessionLocatorTest, HostingApplicationIsTheFirstRegularApplicationUpTheChain)
{
    // The agent shows a tray icon of its own (no application window): skipped.
    windows.list = {window(0x60, kAgent, 0, QStringLiteral("agent"), false), window(0x30, kTerminal, 2),
                    window(0x31, kTerminal, 1), window(0x40, kEditor, 2, QStringLiteral("Cursor"))};
    const std::optional<RunningApplication> host = locator().hostingApplication(kAgent, std::nullopt);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->pid, kTerminal);
    EXPECT_EQ(host->appID, QStringLiteral("XTerm"));
    EXPECT_EQ(host->windows, (QList<std::uint32_t>{0x30, 0x31}));

    chains.insert(kAgent, {kAgent});
    const QString cursor = QStringLiteral("com.todesktop.230313mzl4w4u92");
    EXPECT_EQ(locator().hostingApplication(kAgent, cursor)->pid, kEditor);
    EXPECT_EQ(locator().hostingApplication(kAgent, std::nullopt), std::nullopt);
}

TEST(SessionLocatorProcessTest, TheChainStartsAtTheProcessAndLeavesInitOut)
{
    const QList<qint32> chain = SessionLocator::parentPID(qint32(getpid()));
    ASSERT_FALSE(chain.isEmpty());
    EXPECT_EQ(chain.front(), qint32(getpid()));
    EXPECT_LE(chain.size(), 32);
    EXPECT_FALSE(chain.contains(1));
    if (getppid() > 1) {
        EXPECT_EQ(chain.value(1), qint32(getppid()));
    }
}

// The pseudo-terminals a process holds are read from its descriptors, and a terminal device
// number names the same pty.
TEST(SessionLocatorProcessTest, AProcessHoldsThePseudoTerminalsItOpened)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    int number = -1;
    ASSERT_EQ(::ioctl(master, TIOCGPTN, &number), 0);
    const std::optional<QList<quint32>> held = platform::proc::heldPtys(::getpid());
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->contains(quint32(number)));
    struct stat slave {};
    ASSERT_EQ(::stat(::ptsname(master), &slave), 0);
    // As /proc/PID/stat encodes it.
    const quint64 device = (::minor(slave.st_rdev) & 0xff) | (quint64(::major(slave.st_rdev)) << 8)
                         | (quint64(::minor(slave.st_rdev) & ~0xffu) << 12);
    EXPECT_EQ(platform::proc::ptyNumber(device), quint32(number));
    EXPECT_EQ(platform::proc::ptyNumber(0x0401), std::nullopt); // /dev/tty1
    ::close(master);
    EXPECT_FALSE(platform::proc::heldPtys(::getpid())->contains(quint32(number)));
    EXPECT_EQ(platform::proc::heldPtys(-1), std::nullopt);
}

} // namespace

// The window a session in a terminal is delivered to: only where the terminal's process itself
// holds the session's pseudo-terminal and shows that one terminal in one window; a process
// serving several windows or tabs does not say which window shows which, so none is chosen; a
// multiplexer between them (holding the session's pseudo-terminal itself) serves it instead.
TEST_F(SessionLocatorTest, ASessionsTerminalWindowIsTheOneWindowOfAProcessThatHoldsOnlyItsTerminal)
{
    using Kind = SessionLocator::TerminalWindow::Kind;
    using TerminalWindow = SessionLocator::TerminalWindow;
    constexpr quint64 kTty = 0x8801;      // /dev/pts/1
    constexpr quint64 kOtherTty = 0x8802; // /dev/pts/2
    constexpr quint64 kBigTty = 0x108800;  // /dev/pts/256, as the kernel encodes it
    constexpr qint32 kOtherShell = 410;
    constexpr qint32 kServer = 450; // a multiplexer's server (or a pty host)
    constexpr qint32 kClient = 460; // its client, on the terminal's own pty
    struct Case {
        const char* name;
        QList<WindowInfo> windows;
        QList<qint32> children;                      // the terminal's children
        QHash<qint32, quint64> ttys;                 // each process's terminal
        QHash<qint32, QList<quint32>> held;          // the pseudo-terminals each process holds
        TerminalWindow expected;
        QList<qint32> chain = {kAgent, kShell, kTerminal};
    };
    const QHash<qint32, quint64> oneTerminal{{kAgent, kTty}, {kShell, kTty}};
    const QHash<qint32, quint64> twoTerminals{{kAgent, kTty}, {kShell, kTty}, {kOtherShell, kOtherTty}};
    const QHash<qint32, quint64> behindAClient{{kAgent, kTty}, {kShell, kTty}, {kClient, kOtherTty}};
    const QHash<qint32, QList<quint32>> terminalHoldsIt{{kTerminal, {1}}};
    const QString gnome = QStringLiteral("Gnome-terminal");
    const QString xterm = QStringLiteral("XTerm");
    const Case cases[] = {
        {"xterm of its own", {window(0x30, kTerminal, 0), window(0x90, kEditor, 0)}, {kShell}, oneTerminal,
         terminalHoldsIt, {Kind::found, kTerminal, 0x30, xterm}},
        {"a pty numbered past 255", {window(0x30, kTerminal, 0)}, {kShell}, {{kAgent, kBigTty}, {kShell, kBigTty}},
         {{kTerminal, {256}}}, {Kind::found, kTerminal, 0x30, xterm}},
        {"a helper without a terminal beside the shell", {window(0x30, kTerminal, 0, gnome)}, {kShell, 600},
         oneTerminal, terminalHoldsIt, {Kind::found, kTerminal, 0x30, gnome}},
        {"two windows of one process", {window(0x30, kTerminal, 0, gnome), window(0x31, kTerminal, 1, gnome)},
         {kShell, kOtherShell}, twoTerminals, {{kTerminal, {1, 2}}}, {Kind::unknown, kTerminal, 0, gnome}},
        {"one window with two tabs", {window(0x30, kTerminal, 0, gnome)}, {kShell, kOtherShell}, twoTerminals,
         {{kTerminal, {1, 2}}}, {Kind::unknown, kTerminal, 0, gnome}},
        {"the session's terminal unreadable", {window(0x30, kTerminal, 0)}, {kShell}, {}, terminalHoldsIt,
         {Kind::unconfirmed, kTerminal, 0, xterm}},
        {"what the terminal holds unreadable", {window(0x30, kTerminal, 0)}, {kShell}, oneTerminal, {},
         {Kind::unconfirmed, kTerminal, 0, xterm}},
        {"the terminal holds another pty only", {window(0x30, kTerminal, 0)}, {kShell}, oneTerminal,
         {{kTerminal, {7}}}, {Kind::unconfirmed, kTerminal, 0, xterm}},
        // screen: the agent's shell runs under the server, which holds its pty; the client runs
        // on the xterm's own pty.
        {"a screen window in an xterm", {window(0x30, kTerminal, 0)}, {kClient}, behindAClient,
         {{kServer, {1, 3}}, {kTerminal, {2}}},
         {Kind::multiplexed, kTerminal, 0, xterm, kServer, QStringLiteral("screen"), 1},
         {kAgent, kShell, kServer, kClient, kTerminal}},
        // dvtm: one process on the xterm's pty serving each pane's.
        {"a dvtm pane in an xterm", {window(0x30, kTerminal, 0)}, {kServer}, {{kAgent, kTty}, {kServer, kOtherTty}},
         {{kServer, {1, 3}}, {kTerminal, {2}}},
         {Kind::multiplexed, kTerminal, 0, xterm, kServer, QStringLiteral("dvtm"), 1}, {kAgent, kServer, kTerminal}},
        // tmux: the server runs apart from every window.
        {"a tmux pane", {window(0x30, kTerminal, 0)}, {kClient}, oneTerminal, {{kServer, {1}}, {kTerminal, {2}}},
         {Kind::multiplexed, 0, 0, {}, kServer, QStringLiteral("tmux"), 1}, {kAgent, kShell, kServer}},
        {"a daemon that holds nothing of it", {window(0x30, kTerminal, 0)}, {kClient}, oneTerminal,
         {{kServer, {4}}, {kTerminal, {2}}}, {}, {kAgent, kShell, kServer}},
        // An editor's terminal panel: its pty host holds the pty; the editor is no terminal.
        {"an editor's terminal panel", {window(0x40, kEditor, 0, QStringLiteral("Code"))}, {kServer}, oneTerminal,
         {{kServer, {1}}}, {}, {kAgent, kShell, kServer, kEditor}},
        {"an editor, no terminal", {window(0x30, kTerminal, 0, QStringLiteral("Code"))}, {kShell}, oneTerminal,
         terminalHoldsIt, {}},
        {"no window among its ancestors", {window(0x90, kEditor, 0)}, {kShell}, oneTerminal, {}, {}},
        // A panel of the terminal's process is no window of it.
        {"a panel beside the window", {window(0x30, kTerminal, 0), window(0x31, kTerminal, 0, xterm, false)},
         {kShell}, oneTerminal, terminalHoldsIt, {Kind::found, kTerminal, 0x30, xterm}},
    };
    for (const Case& c : cases) {
        windows.list = c.windows;
        SessionLocator::Terminals terminals;
        terminals.terminalOf = [&](qint32 pid) {
            return c.ttys.contains(pid) ? std::optional<quint64>(c.ttys.value(pid)) : std::nullopt;
        };
        terminals.childrenOf = [&](qint32 pid) { return pid == kTerminal ? c.children : QList<qint32>(); };
        terminals.heldPtys = [&](qint32 pid) {
            return c.held.contains(pid) ? std::optional<QList<quint32>>(c.held.value(pid)) : std::nullopt;
        };
        terminals.programOf = [&](qint32 pid) {
            return pid == kServer ? QString::fromLatin1(c.name).section(QLatin1Char(' '), 1, 1) : QStringLiteral("other");
        };
        const SessionLocator located(desktops, windows, [&](qint32 pid) { return pid == kAgent ? c.chain : QList<qint32>{pid}; },
                                     terminals);
        EXPECT_EQ(located.terminalWindow(kAgent), c.expected) << c.name;
    }
    // An application that owns its window itself is not in a terminal.
    windows.list = {window(0x30, kAgent, 0)};
    EXPECT_EQ(locator().terminalWindow(kAgent), SessionLocator::TerminalWindow());
}
