#include "StoreFixture.h"

#include "usage/BackgroundSignIn.h"
#include "usage/CommandLineLocator.h"
#include "platform/Launcher.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/RecordingLauncher.h"
#include "usage/TerminalLauncher.h"
#include "usage/UsagePrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

namespace {

// Writes an executable shell script.
QString writeProgram(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Runs a written sign-in script with sh and gives what it printed.
QString runScript(const QString& path)
{
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {path});
    sh.waitForFinished(5000);
    return QString::fromUtf8(sh.readAllStandardOutput());
}

struct Finished {
    std::optional<BackgroundSignIn::Outcome> outcome;
    QStringList urls;
    int finishes = 0;
};

} // namespace

TEST(CommandLineLocatorTest, FirstFolderWinsAndVersionsCompareNumerically)
{
    QTemporaryDir dir;
    const QString a = dir.path() + QStringLiteral("/a");
    const QString b = dir.path() + QStringLiteral("/b");
    writeProgram(b + QStringLiteral("/claude"), "exit 0\n");
    EXPECT_EQ(findExecutable(QStringLiteral("claude"), {a, b}), b + QStringLiteral("/claude"));
    writeProgram(a + QStringLiteral("/claude"), "exit 0\n");
    EXPECT_EQ(findExecutable(QStringLiteral("claude"), {a, b}), a + QStringLiteral("/claude"));
    QFile plain(a + QStringLiteral("/codex"));
    plain.open(QIODevice::WriteOnly);  // not executable
    plain.close();
    EXPECT_FALSE(findExecutable(QStringLiteral("codex"), {a}));

    EXPECT_TRUE(numericLessThan(QStringLiteral("1.9.2"), QStringLiteral("1.10.0")));
    EXPECT_FALSE(numericLessThan(QStringLiteral("1.10.0"), QStringLiteral("1.9.2")));
    EXPECT_TRUE(numericLessThan(QStringLiteral("2.0"), QStringLiteral("2.0.1")));
}

TEST(CommandLineLocatorTest, SearchesTheHomeFoldersThenTheSystemThenPath)
{
    QTemporaryDir home;
    const QString h = home.path();
    for (const char* version : {"v18.20.1", "v20.9.0", "v20.10.0", ".hidden"})
        QDir().mkpath(h + "/.nvm/versions/node/" + version + "/bin");
    EXPECT_EQ(commandLineSearchDirectories(h, "/opt/tools:relative::/usr/bin:/opt/more"),
              (QStringList{h + "/.local/bin", h + "/.claude/local", h + "/.npm-global/bin", h + "/.bun/bin",
                           h + "/.nvm/versions/node/v20.10.0/bin", h + "/.nvm/versions/node/v20.9.0/bin",
                           h + "/.nvm/versions/node/v18.20.1/bin", "/home/linuxbrew/.linuxbrew/bin",
                           "/usr/local/bin", "/usr/bin", "/opt/tools", "/opt/more"}));
}

TEST(CommandLineLocatorTest, ClaudeFromTheHomeFoldersThenTheNewestDesktopCopy)
{
    // The home's own folders only: a claude installed on this machine is none of the test's business.
    QTemporaryDir home;
    const QString copies = home.path() + QStringLiteral("/.config/Claude/claude-code");
    const QStringList folders = commandLineSearchDirectories(home.path(), {}).filter(QRegularExpression(
        QStringLiteral("^") + QRegularExpression::escape(home.path())));
    ASSERT_EQ(folders.size(), 4);
    EXPECT_FALSE(locateClaudeCLI(folders, copies));

    writeProgram(copies + QStringLiteral("/1.9.2/claude"), "exit 0\n");
    writeProgram(copies + QStringLiteral("/.9.9.9/claude"), "exit 0\n");
    QDir().mkpath(copies + QStringLiteral("/1.10.0/bin"));
    EXPECT_FALSE(locateClaudeCLI(folders, copies));  // only the newest version is searched
    writeProgram(copies + QStringLiteral("/1.10.0/bin/claude"), "exit 0\n");
    EXPECT_EQ(locateClaudeCLI(folders, copies), copies + QStringLiteral("/1.10.0/bin/claude"));
    writeProgram(copies + QStringLiteral("/1.10.0/claude"), "exit 0\n");
    EXPECT_EQ(locateClaudeCLI(folders, copies), copies + QStringLiteral("/1.10.0/claude"));

    writeProgram(home.path() + QStringLiteral("/.npm-global/bin/claude"), "exit 0\n");
    EXPECT_EQ(locateClaudeCLI(folders, copies), home.path() + QStringLiteral("/.npm-global/bin/claude"));
    writeProgram(home.path() + QStringLiteral("/.local/bin/claude"), "exit 0\n");
    EXPECT_EQ(locateClaudeCLI(folders, copies), home.path() + QStringLiteral("/.local/bin/claude"));
}

TEST(CommandLineLocatorTest, CodexPrefersTheSearchFolders)
{
    QTemporaryDir dir;
    const QString app = dir.path() + QStringLiteral("/Codex");
    writeProgram(app + QStringLiteral("/resources/codex-cli/codex"), "exit 0\n");
    EXPECT_EQ(locateCodexCLI({dir.path() + QStringLiteral("/bin")}, {app}), app + QStringLiteral("/resources/codex-cli/codex"));
    writeProgram(dir.path() + QStringLiteral("/bin/codex"), "exit 0\n");
    EXPECT_EQ(locateCodexCLI({dir.path() + QStringLiteral("/bin")}, {app}), dir.path() + QStringLiteral("/bin/codex"));
}

TEST(TerminalLauncherTest, WritesAPrivateScriptAndOpensIt)
{
    QTemporaryDir dir;
    platform::RecordingLauncher desktop;
    TerminalLauncher launcher(desktop, dir.path() + QStringLiteral("/SignIn"));
    ASSERT_TRUE(launcher.run(QStringLiteral("echo signing; exit 0"), QStringLiteral("Codex"), QStringLiteral("codex")));
    const QString path = dir.path() + QStringLiteral("/SignIn/sign-in-codex.command");
    EXPECT_EQ(desktop.openedScripts, QStringList{path});
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + QStringLiteral("/SignIn")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("#!/bin/sh\nclear\nprintf 'Tallyvane — signing in to %s\\n\\n' 'Codex'\necho signing; exit 0\n"));
    EXPECT_FALSE(text.endsWith('\n'));

    // A second run replaces the script.
    ASSERT_TRUE(launcher.run(QStringLiteral("sh -c 'exit 3'"), QStringLiteral("Codex"), QStringLiteral("codex")));
    const QString output = runScript(path);
    EXPECT_TRUE(output.contains(QStringLiteral("That did not finish (exit 3). Tallyvane will keep reading the old state.")))
        << output.toStdString();
}

TEST(TerminalLauncherTest, ScriptReportsSuccessAndQuotesTheName)
{
    QTemporaryDir dir;
    platform::RecordingLauncher desktop;
    TerminalLauncher launcher(desktop, dir.path());
    const QString name = QStringLiteral("O'Brien %s 100% $(touch pwned)");
    ASSERT_TRUE(launcher.run(QStringLiteral("true"), name, QStringLiteral("claude-work")));
    const QString output = runScript(launcher.scriptPath(QStringLiteral("claude-work")));
    EXPECT_TRUE(output.contains(QStringLiteral("Tallyvane — signing in to ") + name + QStringLiteral("\n\n")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Done. Tallyvane picks the sign-in up on its own; this window can be closed.")));
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    EXPECT_TRUE(launcher.scriptPath(QStringLiteral("../x")).endsWith(QStringLiteral("/sign-in-.._x.command")));
}

TEST(TerminalLauncherTest, NoTerminalWritesNothing)
{
    QTemporaryDir dir;
    platform::RecordingLauncher desktop;
    desktop.terminal.reset();
    TerminalLauncher launcher(desktop, dir.path() + QStringLiteral("/SignIn"));
    EXPECT_FALSE(launcher.run(QStringLiteral("true"), QStringLiteral("X"), QStringLiteral("x")));
    EXPECT_FALSE(QDir(dir.path() + QStringLiteral("/SignIn")).exists());
}

TEST(TerminalLauncherTest, OpensInARealTerminalProgram)
{
    // A stand-in terminal emulator on $TERMINAL that runs what it is given after -e.
    QTemporaryDir dir;
    const QString out = dir.path() + QStringLiteral("/out.txt");
    const QString terminal = writeProgram(dir.path() + QStringLiteral("/fake-term"),
                                          "[ \"$1\" = -e ] && shift\n\"$@\" > '" + out.toUtf8() + "' 2>&1\n");
    const QByteArray saved = qgetenv("TERMINAL");
    qputenv("TERMINAL", terminal.toUtf8());
    platform::LinuxLauncher desktop;
    EXPECT_EQ(desktop.terminalProgram(), terminal);
    TerminalLauncher launcher(desktop, dir.path() + QStringLiteral("/SignIn"));
    ASSERT_TRUE(launcher.run(QStringLiteral("echo logged-in"), QStringLiteral("Grok"), QStringLiteral("grok")));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QFile f(out);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("this window can be closed");
    }, 5000));
    qputenv("TERMINAL", saved);
}

TEST(TerminalLauncherTest, TerminalArguments)
{
    EXPECT_EQ(platform::LinuxLauncher::terminalArguments(QStringLiteral("/usr/bin/gnome-terminal"), QStringLiteral("/s")),
              (QStringList{"--", "/s"}));
    EXPECT_EQ(platform::LinuxLauncher::terminalArguments(QStringLiteral("/usr/bin/xterm"), QStringLiteral("/s")),
              (QStringList{"-e", "/s"}));
    EXPECT_EQ(platform::LinuxLauncher::terminalArguments(QStringLiteral("kitty"), QStringLiteral("/s")), QStringList{"/s"});
}

class BackgroundSignInTest : public ::testing::Test {
protected:
    QString program(const QByteArray& body)
    {
        return writeProgram(dir.path() + QStringLiteral("/cli-") + QString::number(++count), body);
    }
    bool start(BackgroundSignIn& signIn, const QString& path, const QMap<QString, QString>& env = {})
    {
        return signIn.start(path, {QStringLiteral("login")}, env,
                            [this](const QString& url) { finished.urls.append(url); },
                            [this](const BackgroundSignIn::Outcome& outcome) {
                                finished.outcome = outcome;
                                ++finished.finishes;
                            });
    }
    bool waitForFinish() { return QTest::qWaitFor([this] { return finished.finishes > 0; }, 5000); }
    // The pid a test program wrote to this file, once it is there (0 if it never is).
    static pid_t waitForPid(const QString& path)
    {
        if (!QTest::qWaitFor([&] { return QFileInfo(path).size() > 0; }, 5000))
            return 0;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return pid_t(file.readAll().trimmed().toInt());
    }

    QTemporaryDir dir;
    int count = 0;
    Finished finished;
    platform::ManualTimerSource timers;
};

TEST_F(BackgroundSignInTest, ReportsTheFirstAddressOnceThenSignedIn)
{
    BackgroundSignIn signIn(timers);
    ASSERT_TRUE(start(signIn, program("echo 'Open https://example.test/login?code=1\"rest in your browser'\n"
                                      "sleep 0.1\necho 'or https://example.test/second'\nexit 0\n")));
    ASSERT_TRUE(waitForFinish());
    EXPECT_EQ(finished.urls, QStringList{"https://example.test/login?code=1"});
    EXPECT_EQ(finished.outcome, BackgroundSignIn::Outcome::signedIn());
    EXPECT_FALSE(signIn.isRunning());
}

TEST_F(BackgroundSignInTest, AddressesEndAtQuotesBracketsAndSpaces)
{
    for (const char* tail : {"'x", "<x", ">x", " x", "\tx"}) {
        finished = {};
        BackgroundSignIn signIn(timers);
        ASSERT_TRUE(start(signIn, program(QByteArray("printf '%s\\n' \"https://a.test/p") + tail + "\"\nexit 0\n")));
        ASSERT_TRUE(waitForFinish());
        EXPECT_EQ(finished.urls, QStringList{"https://a.test/p"}) << tail;
    }
}

TEST_F(BackgroundSignInTest, FailureTexts)
{
    const QString longLine(300, QLatin1Char('x'));
    const std::vector<std::pair<QByteArray, QString>> cases{
        {"echo 'Login failed: denied'\necho ''\necho '   '\nexit 1\n", "Login failed: denied"},
        {"exit 2\n", "exited with 2"},
        {"echo " + longLine.toUtf8() + "\nexit 1\n", longLine.left(160)},
        {"kill -9 $$\n", "exited with 9"},
    };
    for (const auto& [body, text] : cases) {
        finished = {};
        BackgroundSignIn signIn(timers);
        ASSERT_TRUE(start(signIn, program(body)));
        ASSERT_TRUE(waitForFinish());
        EXPECT_EQ(finished.outcome, BackgroundSignIn::Outcome::failed(text)) << body.toStdString();
    }
    EXPECT_EQ(BackgroundSignIn::outcome(1, QStringLiteral("  indented\r\n\n")), BackgroundSignIn::Outcome::failed(QStringLiteral("  indented")));
}

TEST_F(BackgroundSignInTest, TokenIsRemovedFromTheChildsEnvironment)
{
    qputenv("CLAUDE_CODE_OAUTH_TOKEN", "secret-from-app");
    qputenv("TV_PASSED_THROUGH", "kept");
    BackgroundSignIn signIn(timers);
    ASSERT_TRUE(start(signIn, program("echo \"${CLAUDE_CODE_OAUTH_TOKEN:-unset} $TV_PASSED_THROUGH $TV_EXTRA\"\nexit 1\n"),
                      {{QStringLiteral("CLAUDE_CODE_OAUTH_TOKEN"), QStringLiteral("secret-from-route")},
                       {QStringLiteral("TV_EXTRA"), QStringLiteral("added")}}));
    ASSERT_TRUE(waitForFinish());
    qunsetenv("CLAUDE_CODE_OAUTH_TOKEN");
    qunsetenv("TV_PASSED_THROUGH");
    EXPECT_EQ(finished.outcome, BackgroundSignIn::Outcome::failed(QStringLiteral("unset kept added")));
}

TEST_F(BackgroundSignInTest, TimeLimitKillsTheChildAndReportsOnce)
{
    BackgroundSignIn signIn(timers);
    const QString pidFile = dir.path() + QStringLiteral("/pid");
    ASSERT_TRUE(start(signIn, program("echo $$ > '" + pidFile.toUtf8() + "'\necho waiting\nexec sleep 30\n")));
    const pid_t pid = waitForPid(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(timers.count(BackgroundSignIn::kTimeLimit), 1);
    timers.fire(BackgroundSignIn::kTimeLimit);
    EXPECT_EQ(finished.outcome, BackgroundSignIn::Outcome::timedOut());
    EXPECT_FALSE(signIn.isRunning());
    // Once the killed child has been reaped its end has been handled: no second callback.
    EXPECT_TRUE(QTest::qWaitFor([pid] { return ::kill(pid, 0) != 0; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.finishes, 1);
}

TEST_F(BackgroundSignInTest, StartWhileRunningCancelsTheFirstWithoutACallback)
{
    BackgroundSignIn signIn(timers);
    const QString pidFile = dir.path() + QStringLiteral("/pid");
    ASSERT_TRUE(start(signIn, program("echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 30\n")));
    const pid_t pid = waitForPid(pidFile);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(start(signIn, program("exit 0\n")));
    ASSERT_TRUE(waitForFinish());
    EXPECT_TRUE(QTest::qWaitFor([pid] { return ::kill(pid, 0) != 0; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.finishes, 1);
    EXPECT_EQ(finished.outcome, BackgroundSignIn::Outcome::signedIn());
    EXPECT_EQ(timers.count(BackgroundSignIn::kTimeLimit), 0);
}

TEST_F(BackgroundSignInTest, LaunchFailureReturnsFalse)
{
    BackgroundSignIn signIn(timers);
    EXPECT_FALSE(start(signIn, dir.path() + QStringLiteral("/missing")));
    EXPECT_FALSE(signIn.isRunning());
    EXPECT_EQ(timers.count(), 0);
}

TEST_F(StoreFixtureTest, BackgroundLoginArmsAThirtyTickWatchOnSuccessOnly)
{
    QTemporaryDir bin;
    UsageStore& s = makeStore();
    alpha->route = SignInRoute::background(writeProgram(bin.path() + QStringLiteral("/ok"), "exit 0\n"), {}, {},
                                           QStringLiteral("Alpha"));
    beta->route = SignInRoute::background(writeProgram(bin.path() + QStringLiteral("/bad"), "echo nope\nexit 1\n"), {}, {},
                                          QStringLiteral("Beta"));
    QList<QPair<QString, BackgroundSignIn::Outcome>> outcomes;
    QObject::connect(&s, &UsageStore::signInFinished,
                     [&](const QString& id, const BackgroundSignIn::Outcome& o) { outcomes.append({id, o}); });

    ASSERT_TRUE(s.signIn(QStringLiteral("beta")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 1; }, 5000));
    EXPECT_EQ(outcomes[0].second, BackgroundSignIn::Outcome::failed(QStringLiteral("nope")));
    EXPECT_FALSE(s.hasSignInWatch(QStringLiteral("beta")));
    EXPECT_EQ(beta->forgetCalls, 0);

    alpha->defaultAnswer = FakeProvider::fails(UsageProviderError::needsAuth());
    ASSERT_TRUE(s.signIn(QStringLiteral("alpha")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 2; }, 5000));
    EXPECT_EQ(outcomes[1].second, BackgroundSignIn::Outcome::signedIn());
    EXPECT_EQ(alpha->forgetCalls, 1);  // retried at once
    EXPECT_EQ(timers.count(2s), 1);
    for (int i = 0; i < 30; ++i) {
        timers.fire(380ms);
        timers.fire(2s);
    }
    EXPECT_EQ(alpha->forgetCalls, 1 + 29);
    EXPECT_FALSE(s.hasSignInWatch(QStringLiteral("alpha")));
}

TEST_F(StoreFixtureTest, StopKillsABackgroundLoginWithoutReportingIt)
{
    QTemporaryDir bin;
    const QString pidFile = bin.path() + QStringLiteral("/pid");
    UsageStore& s = makeStore();
    alpha->route = SignInRoute::background(
        writeProgram(bin.path() + QStringLiteral("/slow"), "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 30\n"), {}, {},
        QStringLiteral("Alpha"));
    int finishes = 0;
    QObject::connect(&s, &UsageStore::signInFinished, [&](const QString&, const BackgroundSignIn::Outcome&) { ++finishes; });
    ASSERT_TRUE(s.signIn(QStringLiteral("alpha")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(pidFile).size() > 0; }, 5000));
    QFile file(pidFile);
    file.open(QIODevice::ReadOnly);
    const pid_t pid = pid_t(file.readAll().trimmed().toInt());
    s.stop();
    EXPECT_TRUE(QTest::qWaitFor([pid] { return ::kill(pid, 0) != 0; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(finishes, 0);
}

TEST_F(StoreFixtureTest, BackgroundLoginSignalsCarryTheProviderAndItsAddress)
{
    QTemporaryDir bin;
    UsageStore& s = makeStore();
    gamma->route = SignInRoute::background(
        writeProgram(bin.path() + QStringLiteral("/url"), "echo 'open https://g.test/device?c=9 now'\nexit 0\n"), {}, {},
        QStringLiteral("Gamma"));
    QStringList events;
    QObject::connect(&s, &UsageStore::signInURL,
                     [&](const QString& id, const QString& url) { events.append(id + QLatin1Char(' ') + url); });
    QObject::connect(&s, &UsageStore::signInFinished, [&](const QString& id, const BackgroundSignIn::Outcome& o) {
        events.append(id + (o == BackgroundSignIn::Outcome::signedIn() ? QStringLiteral(" signed in") : QStringLiteral(" ?")));
    });
    ASSERT_TRUE(s.signIn(QStringLiteral("gamma")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 2; }, 5000));
    EXPECT_EQ(events, (QStringList{QStringLiteral("gamma https://g.test/device?c=9"), QStringLiteral("gamma signed in")}));
    EXPECT_TRUE(s.hasSignInWatch(QStringLiteral("gamma")));
}
