#include "sessions/SessionLocator.h"

#include "platform/Desktops.h"
#include "platform/testing/RecordingDesktops.h"

#include <gtest/gtest.h>

#include <QHash>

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

} // namespace

// The window a session in a terminal is delivered to: only where the terminal's process shows
// that one terminal in one window; a process serving several windows or tabs does not say
// which window shows which, so none is chosen.
TEST_F(SessionLocatorTest, ASessionsTerminalWindowIsTheOneWindowOfAProcessThatRunsOnlyItsTerminal)
{
    using Kind = SessionLocator::TerminalWindow::Kind;
    constexpr quint64 kTty = 0x8801;
    constexpr quint64 kOtherTty = 0x8802;
    constexpr qint32 kOtherShell = 410;
    struct Case {
        const char* name;
        QList<WindowInfo> windows;
        QList<qint32> children;          // the terminal's children
        QHash<qint32, quint64> ttys;     // each process's terminal
        SessionLocator::TerminalWindow expected;
    };
    const QHash<qint32, quint64> oneTerminal{{kAgent, kTty}, {kShell, kTty}};
    const QHash<qint32, quint64> twoTerminals{{kAgent, kTty}, {kShell, kTty}, {kOtherShell, kOtherTty}};
    const QString gnome = QStringLiteral("Gnome-terminal");
    const Case cases[] = {
        {"xterm of its own", {window(0x30, kTerminal, 0), window(0x90, kEditor, 0)}, {kShell}, oneTerminal,
         {Kind::found, kTerminal, 0x30, QStringLiteral("XTerm")}},
        {"a helper without a terminal beside the shell", {window(0x30, kTerminal, 0, gnome)}, {kShell, 600},
         oneTerminal, {Kind::found, kTerminal, 0x30, gnome}},
        {"two windows of one process", {window(0x30, kTerminal, 0, gnome), window(0x31, kTerminal, 1, gnome)},
         {kShell, kOtherShell}, twoTerminals, {Kind::unknown, kTerminal, 0, gnome}},
        {"one window with two tabs", {window(0x30, kTerminal, 0, gnome)}, {kShell, kOtherShell}, twoTerminals,
         {Kind::unknown, kTerminal, 0, gnome}},
        {"the shell's terminal unreadable", {window(0x30, kTerminal, 0)}, {kShell}, {}, {Kind::unknown, kTerminal, 0, QStringLiteral("XTerm")}},
        {"an editor, no terminal", {window(0x30, kTerminal, 0, QStringLiteral("Code"))}, {kShell}, oneTerminal, {}},
        {"no window among its ancestors", {window(0x90, kEditor, 0)}, {kShell}, oneTerminal, {}},
        // A panel of the terminal's process is no window of it.
        {"a panel beside the window", {window(0x30, kTerminal, 0), window(0x31, kTerminal, 0, QStringLiteral("XTerm"), false)},
         {kShell}, oneTerminal, {Kind::found, kTerminal, 0x30, QStringLiteral("XTerm")}},
    };
    for (const Case& c : cases) {
        windows.list = c.windows;
        SessionLocator::Terminals terminals;
        terminals.terminalOf = [&](qint32 pid) {
            return c.ttys.contains(pid) ? std::optional<quint64>(c.ttys.value(pid)) : std::nullopt;
        };
        terminals.childrenOf = [&](qint32 pid) { return pid == kTerminal ? c.children : QList<qint32>(); };
        const SessionLocator located(desktops, windows, [this](qint32 pid) { return chains.value(pid, {pid}); },
                                     terminals);
        EXPECT_EQ(located.terminalWindow(kAgent), c.expected) << c.name;
    }
    // An application that owns its window itself is not in a terminal.
    windows.list = {window(0x30, kAgent, 0)};
    EXPECT_EQ(locator().terminalWindow(kAgent), SessionLocator::TerminalWindow());
}
