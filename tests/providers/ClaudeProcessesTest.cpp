#include "providers/claude/ClaudeCodeProcesses.h"
#include "providers/claude/ClaudeLoginLog.h"
#include "support/TempHome.h"
#include "FakeClaudeProcess.h"

#include "platform/Logging.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include "platform/ProcessInfo.h"

using ClaudeCodeProcesses::Process;

TEST(ClaudeCodeProcessesTest, RecognisesTheExecutable)
{
    const struct {
        const char* path;
        bool claude;
    } cases[] = {
        {"/home/u/.local/share/claude/versions/2.0.14", true},
        {"/home/u/.local/share/claude/versions/2.0.1-beta.3", true},
        {"/home/u/.local/share/claude/versions/latest", false},
        {"/home/u/.local/share/claude-code/versions/2.0.14", false},
        {"/usr/local/bin/claude", true},
        {"/usr/local/bin/claude-code", false},
        {"/usr/bin/node", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeCodeProcesses::isClaudeCodeExecutable(c.path), c.claude) << c.path;
}

TEST(ClaudeCodeProcessesTest, DecidesWhetherClaudeCodeRunsWithItsOwnLogin)
{
    const Process cli{10, 1, "/usr/bin/node", {"node", "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"}, {"HOME"}};
    const Process otherNode{11, 1, "/usr/bin/node", {"node", "server.js"}, {"HOME"}};
    const Process bunCli{12, 1, "/home/u/.bun/bin/bun", {"bun", "/x/claude-code/cli.js"}, {}};
    const Process binary{13, 1, "/usr/local/bin/claude", {"claude"}, {"PATH"}};
    Process withKey = binary;
    withKey.environment.insert("ANTHROPIC_API_KEY");
    Process withOAuth = cli;
    withOAuth.environment.insert("CLAUDE_CODE_OAUTH_TOKEN");

    EXPECT_TRUE(ClaudeCodeProcesses::isClaudeCode(cli));
    EXPECT_FALSE(ClaudeCodeProcesses::isClaudeCode(otherNode));
    EXPECT_TRUE(ClaudeCodeProcesses::isClaudeCode(bunCli));

    EXPECT_FALSE(ClaudeCodeProcesses::isClaudeCodeRunning(QList<Process>{}));
    EXPECT_FALSE(ClaudeCodeProcesses::isClaudeCodeRunning(QList<Process>{otherNode, withKey, withOAuth}));
    EXPECT_TRUE(ClaudeCodeProcesses::isClaudeCodeRunning(QList<Process>{otherNode, withKey, binary}));
    EXPECT_TRUE(ClaudeCodeProcesses::isClaudeCodeRunning(QList<Process>{cli}));
    // A process table that cannot be read counts as running: no renewal is attempted.
    EXPECT_TRUE(ClaudeCodeProcesses::isClaudeCodeRunning(std::nullopt));
}

TEST(ClaudeCodeProcessesTest, ReadsARealProcessFromProc)
{
    TempHome home;
    QProcessEnvironment plain;
    plain.insert("PATH", "/usr/bin:/bin");
    FakeClaudeProcess running(home.path() + "/plain", plain);
    ASSERT_GT(running.pid(), 0);

    const QList<Process> found = ClaudeCodeProcesses::candidates({running.pid(), pid_t(getpid())});
    ASSERT_EQ(found.size(), 1); // the test binary itself is no candidate
    EXPECT_EQ(found[0].pid, running.pid());
    EXPECT_EQ(found[0].parent, pid_t(getpid()));
    EXPECT_TRUE(found[0].path.endsWith("/plain/bin/claude"));
    EXPECT_EQ(found[0].arguments.value(1), "30");
    EXPECT_TRUE(found[0].environment.contains("PATH"));
    EXPECT_TRUE(ClaudeCodeProcesses::isClaudeCodeRunning(found));

    QProcessEnvironment keyed = plain;
    keyed.insert("ANTHROPIC_API_KEY", "sk-test");
    FakeClaudeProcess withKey(home.path() + "/keyed", keyed);
    const QList<Process> keyedFound = ClaudeCodeProcesses::candidates({withKey.pid()});
    ASSERT_EQ(keyedFound.size(), 1);
    EXPECT_TRUE(keyedFound[0].environment.contains("ANTHROPIC_API_KEY"));
    EXPECT_FALSE(ClaudeCodeProcesses::isClaudeCodeRunning(keyedFound));
    EXPECT_FALSE(ClaudeCodeProcesses::all().value_or(QList<Process>{}).isEmpty());
}

TEST(ClaudeLoginLogTest, AppendsDatedRecordsAndCreatesTheFolder)
{
    TempHome home;
    platform::TestLogSink log;
    const QString file = ClaudeLoginLog::path();
    EXPECT_EQ(file, home.path() + "/.local/share/com.orvale.tallyvane/Logs/claude-login.log");
    const QDateTime date(QDate(2026, 12, 15), QTime(9, 5, 3), Qt::UTC);
    ClaudeLoginLog::append("claude: skipped — Claude Code is running and renews its own login", file, date);
    ClaudeLoginLog::append("claude: renewed — expires x", file, date.addSecs(60));

    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = in.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QByteArray(ClaudeLoginLog::internetDateTime(date).toUtf8() + "  claude: skipped — ")));
    EXPECT_TRUE(lines[1].endsWith("  claude: renewed — expires x"));
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0077, 0); // nothing for group or others
    EXPECT_TRUE(log.contains("claude: renewed — expires x"));
}

TEST(ClaudeLoginLogTest, CutsToTheNewestWholeRecords)
{
    TempHome home;
    const QString file = home.path() + "/log/claude-login.log";
    QByteArray existing;
    int n = 0;
    while (existing.size() < 262'000 - 100)
        existing += QByteArray("record ") + QByteArray::number(n++).rightJustified(6, '0') + ' ' + QByteArray(80, 'x') + '\n';
    existing += QByteArray(262'000 - existing.size() - 1, 'y') + '\n';
    ASSERT_EQ(existing.size(), 262'000);
    home.write("log/claude-login.log", existing);

    const QString line = QString(200 - 27, QChar('z')); // a record of about 200 bytes
    ClaudeLoginLog::append(line, file, QDateTime::currentDateTime());

    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray after = in.readAll();
    QByteArray tail = existing.right(131'072);
    tail = tail.mid(tail.indexOf('\n') + 1);
    EXPECT_TRUE(after.startsWith(tail.left(100)));
    EXPECT_EQ(after.left(tail.size()), tail);
    EXPECT_TRUE(after.endsWith(QByteArray(line.toUtf8() + "\n")));
    EXPECT_LT(after.size(), 131'072 + 300);
}

TEST(ClaudeLoginLogTest, InternetDateTimeInTheLocalZone)
{
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    EXPECT_EQ(ClaudeLoginLog::internetDateTime(QDateTime(QDate(2026, 12, 15), QTime(9, 5, 3), Qt::UTC)),
              "2026-12-15T09:05:03Z");
    qputenv("TZ", "Europe/Paris");
    tzset();
    EXPECT_EQ(ClaudeLoginLog::internetDateTime(QDateTime(QDate(2026, 12, 15), QTime(8, 5, 3, 999), Qt::UTC)),
              "2026-12-15T09:05:03+01:00");
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}
