#include "platform/ProcessInfo.h"

#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A sleeping child with a recognisable argument list and one secret in its environment.
class SleeperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TV_SECRET_TOKEN"), QStringLiteral("do-not-keep-me"));
        environment.insert(QStringLiteral("TV_EMPTY"), QString());
        m_child.setProcessEnvironment(environment);
        m_child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(m_child.waitForStarted());
        m_pid = pid_t(m_child.processId());
        // Wait until the child has exec'd (its arguments are the sleeper's, not ours).
        for (int i = 0; i < 100 && platform::proc::arguments(m_pid).value_or(QStringList()).value(0) != QStringLiteral("/bin/sleep"); ++i)
            QThread::msleep(10);
    }
    void TearDown() override
    {
        m_child.kill();
        m_child.waitForFinished();
    }

    QProcess m_child;
    pid_t m_pid = 0;
};

} // namespace

TEST_F(SleeperTest, ReadsArgumentsParentExecutableAndStartTime)
{
    EXPECT_EQ(platform::proc::arguments(m_pid).value_or(QStringList()),
              (QStringList{QStringLiteral("/bin/sleep"), QStringLiteral("30")}));
    EXPECT_EQ(platform::proc::parentPid(m_pid), std::optional<pid_t>(::getpid()));
    const QString exe = platform::proc::executablePath(m_pid).value_or(QString());
    EXPECT_TRUE(exe.endsWith(QStringLiteral("sleep"))) << exe.toStdString();
    const auto started = platform::proc::startTime(m_pid);
    ASSERT_TRUE(started.has_value());
    EXPECT_LT(std::llabs(started->msecsTo(QDateTime::currentDateTimeUtc())), 5'000);
    EXPECT_EQ(platform::proc::ownerOf(m_pid), std::optional<uid_t>(::geteuid()));
    const auto mine = platform::proc::processesOfCurrentUser();
    EXPECT_NE(std::find(mine.begin(), mine.end(), m_pid), mine.end());
}

TEST_F(SleeperTest, EnvironmentGivesNamesOnly)
{
    const QStringList names = platform::proc::environmentNames(m_pid).value_or(QStringList());
    EXPECT_TRUE(names.contains(QStringLiteral("TV_SECRET_TOKEN")));
    EXPECT_FALSE(names.contains(QStringLiteral("TV_EMPTY")));
    for (const QString& name : names)
        EXPECT_FALSE(name.contains(QStringLiteral("do-not-keep-me")));
}

TEST_F(SleeperTest, AncestryRunsThroughUsAndStopsAtTheCap)
{
    const std::vector<pid_t> chain = platform::proc::ancestry(m_pid);
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain[0], m_pid);
    EXPECT_EQ(chain[1], ::getpid());
    EXPECT_LE(chain.size(), 32u);
    for (const pid_t pid : chain)
        EXPECT_GE(pid, 2);
    EXPECT_EQ(platform::proc::ancestry(m_pid, 1), std::vector<pid_t>{m_pid});
    // And the other way: the sleeper is among our children, on the terminal we run on (if any).
    const std::vector<pid_t> children = platform::proc::children(::getpid());
    EXPECT_NE(std::find(children.begin(), children.end(), m_pid), children.end());
    EXPECT_EQ(platform::proc::controllingTerminal(m_pid), platform::proc::controllingTerminal(::getpid()));
    EXPECT_EQ(platform::proc::ancestry(pid_t(999'999'999)), std::vector<pid_t>{pid_t(999'999'999)});
}

TEST(ProcessInfoTest, GoneOrInvalidProcessesGiveNothing)
{
    for (const pid_t pid : {pid_t(0), pid_t(-1), pid_t(999'999'999)}) {
        EXPECT_FALSE(platform::proc::startTime(pid).has_value());
        EXPECT_FALSE(platform::proc::arguments(pid).has_value());
        EXPECT_FALSE(platform::proc::parentPid(pid).has_value());
        EXPECT_FALSE(platform::proc::executablePath(pid).has_value());
        EXPECT_TRUE(platform::proc::listeningPorts(pid).empty());
        EXPECT_FALSE(platform::proc::controllingTerminal(pid).has_value());
        EXPECT_TRUE(platform::proc::children(pid).empty());
    }
}

TEST(ProcessInfoTest, ListeningPortsOfOurOwnProcess)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const auto ports = platform::proc::listeningPorts(::getpid());
    EXPECT_NE(std::find(ports.begin(), ports.end(), server.serverPort()), ports.end());
}
