#include "sessions/ToolProcess.h"

#include "platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

constexpr qint64 bootTime = 1'700'000'000;

// A /proc tree with processes in it: "<pid>/exe" a link to the program, "<pid>/stat" with the
// start in clock ticks after boot, and "stat" with the boot time.
class ProcTree {
public:
    ProcTree()
    {
        QFile stat(root() + QStringLiteral("/stat"));
        EXPECT_TRUE(stat.open(QIODevice::WriteOnly));
        stat.write("cpu  1 2 3 4\nbtime " + QByteArray::number(bootTime) + "\nprocesses 9\n");
    }

    QString root() const { return m_dir.path(); }
    static QDateTime startOf(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(bootTime + seconds, Qt::UTC); }

    // A process started `seconds` after boot; a start of -1 leaves its stat out. The folder is
    // made anew beside any old one and then put in its place, so a pid used again comes with
    // another inode number, as the kernel's folders do.
    void run(int pid, const QString& program, qint64 seconds)
    {
        const QString folder = root() + QLatin1Char('/') + QString::number(pid);
        const QString fresh = folder + QStringLiteral(".new");
        ASSERT_TRUE(QDir().mkpath(fresh));
        ASSERT_TRUE(QFile::link(program, fresh + QStringLiteral("/exe")));
        if (seconds >= 0) {
            QFile stat(fresh + QStringLiteral("/stat"));
            ASSERT_TRUE(stat.open(QIODevice::WriteOnly));
            // Fields 3 to 22 after a command name with a space and parentheses in it.
            QByteArray line = QByteArray::number(pid) + " (a (b) c) S";
            for (int field = 4; field < 22; ++field)
                line += " 0";
            line += ' ' + QByteArray::number(seconds * ::sysconf(_SC_CLK_TCK)) + " 0 0\n";
            stat.write(line);
        }
        quit(pid);
        ASSERT_TRUE(QDir().rename(fresh, folder));
    }
    // The process replaces its program (exec): same folder, same start, another link.
    void exec(int pid, const QString& program)
    {
        const QString link = root() + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/exe");
        ASSERT_TRUE(QFile::remove(link));
        ASSERT_TRUE(QFile::link(program, link));
    }
    void quit(int pid) { QDir(root() + QLatin1Char('/') + QString::number(pid)).removeRecursively(); }

private:
    QTemporaryDir m_dir;
};

class ToolProcessTest : public ::testing::Test {
protected:
    QDateTime now = ProcTree::startOf(10'000);
    ProcTree proc;
    ToolProcessTable table{proc.root(), ::geteuid(), [this] { return now; }};
};

} // namespace

TEST_F(ToolProcessTest, FindsTheEarliestProcessOfTheProgramAndFollowsStartsQuitsAndReusedPids)
{
    EXPECT_EQ(table.launchDate(QStringLiteral("cursor")), std::nullopt);

    proc.run(300, QStringLiteral("/usr/bin/bash"), 100);
    proc.run(310, QStringLiteral("/opt/Cursor/Cursor (deleted)"), 500);  // updated while it ran
    proc.run(320, QStringLiteral("/opt/Cursor/cursor"), 400);
    proc.run(330, QStringLiteral("/opt/cursor-helper"), 50);
    EXPECT_EQ(table.launchDate(QStringLiteral("cursor")), ProcTree::startOf(400));
    EXPECT_EQ(table.launchDate(QStringLiteral("bash")), ProcTree::startOf(100));

    // The earliest quits: the next one counts.
    proc.quit(320);
    EXPECT_EQ(table.launchDate(QStringLiteral("cursor")), ProcTree::startOf(500));

    // Its pid, used again by another program between two walks, is not taken for it...
    proc.run(310, QStringLiteral("/usr/bin/make"), 9'000);
    EXPECT_EQ(table.launchDate(QStringLiteral("cursor")), std::nullopt);
    // ...and a pid that ran another program is found when Cursor takes it.
    proc.run(300, QStringLiteral("/opt/Cursor/cursor"), 9'500);
    EXPECT_EQ(table.launchDate(QStringLiteral("cursor")), ProcTree::startOf(9'500));

    // A start that cannot be read counts for nothing beside one that can; alone, Cursor runs
    // since the distant past.
    proc.run(340, QStringLiteral("/opt/Cursor/cursor"), -1);
    EXPECT_EQ(table.launchDate(QStringLiteral("cursor")), ProcTree::startOf(9'500));
    proc.quit(300);
    EXPECT_EQ(table.launchDate(QStringLiteral("cursor")), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));

    // Another user's processes never count.
    ToolProcessTable others(proc.root(), ::geteuid() + 1, [this] { return now; });
    EXPECT_EQ(others.launchDate(QStringLiteral("bash")), std::nullopt);
    // Nor does anything when the tree cannot be listed.
    ToolProcessTable missing(proc.root() + QStringLiteral("/none"), ::geteuid(), [this] { return now; });
    EXPECT_EQ(missing.launchDate(QStringLiteral("bash")), std::nullopt);
}

TEST_F(ToolProcessTest, ReadsOnlyNewProcessesYoungOnesAgainAndEveryOneAfterTheRecheckTime)
{
    proc.run(300, QStringLiteral("/usr/bin/bash"), 100);
    proc.run(301, QStringLiteral("/usr/bin/bash"), 200);
    EXPECT_EQ(table.launchDate(QStringLiteral("cursor")), std::nullopt);
    EXPECT_EQ(table.lastReadCount(), 2);
    EXPECT_EQ(table.launchDate(QStringLiteral("cursor")), std::nullopt);
    EXPECT_EQ(table.lastReadCount(), 0);

    // A settled process that execs Cursor is seen at the recheck, not before.
    proc.exec(300, QStringLiteral("/opt/Cursor/cursor"));
    now = now.addSecs(ToolProcessTable::recheckAfter.count() - 1);
    EXPECT_EQ(table.launchDate(QStringLiteral("cursor")), std::nullopt);
    now = now.addSecs(1);
    EXPECT_EQ(table.launchDate(QStringLiteral("cursor")), ProcTree::startOf(100));
    EXPECT_EQ(table.lastReadCount(), 2);

    // A launcher that has just started is read again at every walk until it has settled, so
    // its exec of Cursor is seen at once.
    const qint64 startedAt = now.toSecsSinceEpoch() - bootTime;
    proc.run(400, QStringLiteral("/usr/bin/sh"), startedAt);
    EXPECT_EQ(table.launchDate(QStringLiteral("antigravity")), std::nullopt);
    EXPECT_EQ(table.lastReadCount(), 1);
    proc.exec(400, QStringLiteral("/usr/share/antigravity/antigravity"));
    now = now.addSecs(2);
    EXPECT_EQ(table.launchDate(QStringLiteral("antigravity")), ProcTree::startOf(startedAt));
    EXPECT_EQ(table.lastReadCount(), 1);
    now = now.addSecs(ToolProcessTable::settleTime.count());
    table.launchDate(QStringLiteral("antigravity"));
    EXPECT_EQ(table.lastReadCount(), 1);  // read once more, settled now
    table.launchDate(QStringLiteral("antigravity"));
    EXPECT_EQ(table.lastReadCount(), 0);
}

TEST(ToolProcessProcTest, FollowsAProgramOfOurUserInTheRealProcessTable)
{
    // A copy of sleep under a name no other process has.
    QTemporaryDir dir;
    const QString program = QStringLiteral("tv-tool-%1").arg(::getpid());
    const QString path = dir.filePath(program);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
    ToolProcessTable table(QStringLiteral("/proc"), ::geteuid(), [] { return QDateTime::currentDateTimeUtc(); });
    EXPECT_EQ(table.launchDate(program), std::nullopt);

    QProcess child;
    child.start(path, {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    const std::optional<QDateTime> started = platform::proc::startTime(pid_t(child.processId()));
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(table.launchDate(program), started);

    child.kill();
    child.waitForFinished();
    EXPECT_EQ(table.launchDate(program), std::nullopt);
}
