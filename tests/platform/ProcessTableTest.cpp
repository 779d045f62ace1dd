#include "platform/ProcessTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A /proc-like tree: process folders with a command line and socket links, and the two TCP
// tables with their owner column.
class ProcTreeTest : public ::testing::Test {
protected:
    void write(const QString& relative, const QByteArray& contents)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    void process(int pid, const QByteArray& cmdline, const QList<QByteArray>& links)
    {
        write(QStringLiteral("%1/cmdline").arg(pid), cmdline);
        QDir().mkpath(dir.filePath(QStringLiteral("%1/fd").arg(pid)));
        int fd = 3;
        for (const QByteArray& link : links)
            ASSERT_EQ(::symlink(link.constData(), QFile::encodeName(dir.filePath(QStringLiteral("%1/fd/%2").arg(pid).arg(fd++))).constData()), 0);
    }
    static QByteArray cmdline(std::initializer_list<const char*> arguments)
    {
        QByteArray bytes;
        for (const char* argument : arguments)
            bytes.append(argument).append('\0');
        return bytes;
    }
    // One row of /proc/net/tcp{,6}: local address, state, owner and inode.
    static QByteArray row(int slot, const QByteArray& local, const char* state, uid_t uid, int inode)
    {
        return QByteArray("  ") + QByteArray::number(slot) + ": " + local + " 00000000:0000 " + state
            + " 00000000:00000000 00:00000000 00000000 " + QByteArray::number(uid) + "        0 "
            + QByteArray::number(inode) + " 1 0000000000000000 100 0 0 10 0\n";
    }

    QTemporaryDir dir;
    const uid_t me = ::geteuid();
};

} // namespace

TEST_F(ProcTreeTest, OwnProcessesTheirCommandLinesAndListeningPorts)
{
    const QByteArray header = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    // 12345 (0x3039) on 127.0.0.1 and ::1 belongs to the server; 80 is its socket but another
    // user's; 16448 (0x4040) is ours but another process's; the established one never counts.
    write(QStringLiteral("net/tcp"), header + row(0, "0100007F:3039", "0A", me, 111)
                                         + row(1, "0100007F:0050", "0A", me + 1, 555)
                                         + row(2, "0100007F:4040", "0A", me, 444)
                                         + row(3, "0100007F:9999", "01", me, 666));
    write(QStringLiteral("net/tcp6"), header + row(0, "00000000000000000000000001000000:3039", "0A", me, 222));
    process(100, cmdline({"/opt/antigravity/language_server", "--csrf_token", "abc"}),
            {"socket:[111]", "socket:[222]", "socket:[555]", "socket:[666]", "/dev/null"});
    process(200, cmdline({"sleep", "30"}), {"socket:[444]"});
    QDir().mkpath(dir.filePath(QStringLiteral("self")));
    QDir().mkpath(dir.filePath(QStringLiteral("007")));

    platform::ProcProcessTable table(dir.path(), me);
    const std::vector<platform::ProcessTable::Process> processes = table.ownProcesses();
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes[0].pid, 100);
    EXPECT_EQ(processes[0].arguments,
              (QStringList{QStringLiteral("/opt/antigravity/language_server"), QStringLiteral("--csrf_token"), QStringLiteral("abc")}));
    EXPECT_EQ(processes[1].arguments, (QStringList{QStringLiteral("sleep"), QStringLiteral("30")}));

    EXPECT_EQ(table.listeningPorts(100), std::vector<quint16>{12345});
    EXPECT_EQ(table.listeningPorts(200), std::vector<quint16>{0x4040});
    EXPECT_TRUE(table.listeningPorts(300).empty());
    EXPECT_TRUE(table.ownsListeningPort(0x4040));
    EXPECT_FALSE(table.ownsListeningPort(80));
    EXPECT_FALSE(table.ownsListeningPort(0x9999));
    EXPECT_TRUE(table.isOwnProcess(100));
    EXPECT_FALSE(table.isOwnProcess(300));

    // Seen as another user, none of it is ours.
    platform::ProcProcessTable stranger(dir.path(), me + 1);
    EXPECT_TRUE(stranger.ownProcesses().empty());
    EXPECT_FALSE(stranger.isOwnProcess(100));
    EXPECT_TRUE(stranger.listeningPorts(100).empty());
    EXPECT_TRUE(stranger.ownsListeningPort(80));
}

TEST(ProcProcessTableTest, FindsThisProcessAndItsListeningSocket)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    platform::ProcProcessTable table = platform::ProcProcessTable::forCurrentUser();

    EXPECT_TRUE(table.isOwnProcess(::getpid()));
    const std::vector<quint16> ports = table.listeningPorts(::getpid());
    EXPECT_NE(std::find(ports.begin(), ports.end(), server.serverPort()), ports.end());
    EXPECT_TRUE(table.ownsListeningPort(server.serverPort()));

    bool found = false;
    for (const auto& process : table.ownProcesses()) {
        if (process.pid == ::getpid()) {
            found = true;
            EXPECT_FALSE(process.arguments.isEmpty());
        }
    }
    EXPECT_TRUE(found);
}
