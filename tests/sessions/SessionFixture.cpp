#include "sessions/SessionFixture.h"

#include "platform/ProcessInfo.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace sessiontest {

void setModified(const QString& path, const QDateTime& when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(ms / 1000);
    times[0].tv_nsec = times[1].tv_nsec = long(ms % 1000) * 1'000'000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toLocal8Bit().constData(), times, AT_SYMLINK_NOFOLLOW), 0) << qPrintable(path);
}

QDateTime realNowToTheSecond()
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

SessionFixture::SessionFixture() = default;

SessionFixture::~SessionFixture()
{
    for (const auto& agent : m_agents) {
        agent->kill();
        agent->waitForFinished(5000);
    }
}

qint64 SessionFixture::startAgent()
{
    auto agent = std::make_unique<QProcess>();
    agent->start(QStringLiteral("sleep"), {QStringLiteral("300")});
    EXPECT_TRUE(agent->waitForStarted(5000));
    const qint64 pid = agent->processId();
    m_agents.push_back(std::move(agent));
    return pid;
}

void SessionFixture::endAgent(qint64 pid)
{
    for (const auto& agent : m_agents) {
        if (agent->processId() == pid) {
            agent->kill();
            EXPECT_TRUE(agent->waitForFinished(5000));
        }
    }
}

QDateTime SessionFixture::startTimeOf(qint64 pid) const
{
    const std::optional<QDateTime> started = platform::proc::startTime(pid_t(pid));
    EXPECT_TRUE(started);
    return started.value_or(QDateTime());
}

qint64 SessionFixture::deadPid()
{
    QProcess done;
    done.start(QStringLiteral("true"), {});
    EXPECT_TRUE(done.waitForStarted(5000));
    const qint64 pid = done.processId();
    EXPECT_TRUE(done.waitForFinished(5000));
    return pid;
}

QString SessionFixture::write(const QString& relativePath, const QByteArray& contents, std::optional<QDateTime> modified)
{
    const QString path = home.write(relativePath, contents);
    if (modified)
        setModified(path, *modified);
    return path;
}

} // namespace sessiontest
