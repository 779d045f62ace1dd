#include "sessions/SessionLocator.h"

#include "platform/Desktops.h"
#include "platform/x11/X11Facilities.h"
#include "support/X11Desktop.h"
#include "usage/UsagePrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A command-line "agent" (a shell that becomes sleep) inside a real xterm on the private
// display, whose window is moved to the third desktop.
TEST(X11SessionLocatorTest, AnAgentUnderAnXtermIsPlacedOnTheXtermsDesktop)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 session that scripts/test provides";
    platform::X11DesktopFacilities facilities = platform::makeX11Desktops();
    ASSERT_TRUE(facilities.desktops && facilities.windows);
    ASSERT_TRUE(testsupport::showDesktop(0));

    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("agent.pid"));
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                          QStringLiteral("echo $$ > \"$0\"; exec sleep 300"), pidFile});
    ASSERT_TRUE(xterm.waitForStarted(5000));
    const qint32 terminal = qint32(xterm.processId());
    const auto cleanup = qScopeGuard([&] {
        xterm.kill();
        xterm.waitForFinished(5000);
    });

    SessionLocator locator(*facilities.desktops, *facilities.windows);
    std::uint32_t window = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const platform::WindowInfo& w : facilities.windows->windows())
                if (w.ownerPID == terminal)
                    window = w.number;
            return window != 0;
        }(),
        15000);
    qint32 agent = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile file(pidFile);
            return file.open(QIODevice::ReadOnly) && (agent = file.readAll().trimmed().toInt()) > 0;
        }(),
        10000);

    // A window the window manager is still taking in may miss the first request: ask until it moves.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (facilities.windows->windows().contains(platform::WindowInfo{window, terminal, 2, QStringLiteral("XTerm"), true}))
                return true;
            testsupport::xdotool({QStringLiteral("set_desktop_for_window"), QString::number(window), QStringLiteral("2")});
            return false;
        }(),
        15000);
    EXPECT_EQ(locator.place(agent, std::nullopt), (SessionPlace{2, 4, terminal, window}));
    EXPECT_EQ(testsupport::currentDesktop(), 0);

    const std::optional<RunningApplication> host = locator.hostingApplication(agent, std::nullopt);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->pid, terminal);
    EXPECT_EQ(host->appID, QStringLiteral("XTerm"));
    EXPECT_TRUE(host->regular);
}

} // namespace
