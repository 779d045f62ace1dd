#include "platform/Timers.h"
#include "platform/testing/ManualTimerSource.h"
#include "sessions/GrokActivityMonitor.h"
#include "sessions/SessionFixture.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace sessiontest;
using State = AgentSession::State;

namespace {

class GrokTest : public SessionFixture {
protected:
    GrokTest() : paths(GrokActivityMonitor::Paths::inHome(home.path())) {}

    void active(const QByteArray& json) { write(".grok/active_sessions.json", json); }
    // An updates file in the session folder, written `ago` seconds before now.
    void updates(const QString& folder, const QString& id, qint64 ago)
    {
        write(".grok/sessions/" + folder + "/" + id + "/updates.jsonl", "{}\n", clock.now().addSecs(-ago));
    }
    QList<AgentSession> scan() { return GrokActivityMonitor::scan(paths, clock.now(), GrokActivityMonitor::staleAfter); }

    GrokActivityMonitor::Paths paths;
};

TEST_F(GrokTest, ALiveFreshSessionIsBusy)
{
    const qint64 pid = startAgent();
    const QString opened = startTimeOf(pid).addSecs(5).toString(Qt::ISODate);
    active(QStringLiteral(R"([{"session_id":"abc","pid":%1,"opened_at":"%2","cwd":"/Users/me/app"}])")
               .arg(pid).arg(opened).toUtf8());
    updates("%2FUsers%2Fme%2Fapp", "abc", 10);

    const QList<AgentSession> sessions = scan();
    ASSERT_EQ(sessions.size(), 1);
    const AgentSession& s = sessions.first();
    EXPECT_EQ(s.id, "grok.abc");
    EXPECT_EQ(s.name, "app");
    EXPECT_EQ(s.detail, "Grok");
    EXPECT_EQ(s.threadID, "grok:abc");
    EXPECT_EQ(s.projectPath, "/Users/me/app");
    EXPECT_EQ(s.state, State::Busy);
    EXPECT_EQ(s.pid, qint32(pid));
    EXPECT_EQ(s.since, clock.now().addSecs(-10));

    updates("%2FUsers%2Fme%2Fapp", "abc", 45);
    EXPECT_EQ(scan().size(), 1);
    updates("%2FUsers%2Fme%2Fapp", "abc", 46);
    EXPECT_TRUE(scan().isEmpty());

    updates("%2FUsers%2Fme%2Fapp", "abc", 1);
    endAgent(pid);
    EXPECT_TRUE(scan().isEmpty());
}

TEST_F(GrokTest, WithoutPidOrCwdAndMalformedFiles)
{
    updates("%2Fsomewhere", "s1", 3);
    active(R"([{"session_id":"s1"},{"session_id":""},{"pid":1},{"session_id":"../x"}])");
    const QList<AgentSession> sessions = scan();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions.first().name, "Grok");
    EXPECT_EQ(sessions.first().pid, std::nullopt);
    EXPECT_EQ(sessions.first().projectPath, std::nullopt);

    for (const QByteArray& json : {QByteArray(R"({"session_id":"s1"})"), QByteArray(R"([{"session_id":"s1"}, 3])"),
                                   QByteArray("not json")}) {
        active(json);
        EXPECT_TRUE(scan().isEmpty()) << json.constData();
    }
}

TEST(GrokFolderNameTest, EscapesAllButLettersMarksDigitsAndFourMarks)
{
    EXPECT_EQ(GrokActivityMonitor::encodeFolderName("/Users/me/app"), "%2FUsers%2Fme%2Fapp");
    EXPECT_EQ(GrokActivityMonitor::encodeFolderName("/a b/é-1._~"), "%2Fa%20b%2Fé-1._~");
    EXPECT_EQ(GrokActivityMonitor::encodeFolderName("x+y"), "x%2By");
}

TEST_F(GrokTest, EqualReadsPublishOnce)
{
    platform::ManualTimerSource timers;
    updates("%2Fp", "s", 1);
    active(R"([{"session_id":"s","cwd":"/p"}])");
    GrokActivityMonitor monitor(paths, clock, timers);
    int published = 0;
    QObject::connect(&monitor, &AgentActivityMonitor::sessionsChanged, [&] { ++published; });
    monitor.start();
    for (int i = 0; i < 2; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        timers.fire(GrokActivityMonitor::defaultInterval);
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor.sessions().size(), 1);
    EXPECT_EQ(published, 1);
    monitor.stop();
    EXPECT_EQ(timers.count(), 0);
}

} // namespace
