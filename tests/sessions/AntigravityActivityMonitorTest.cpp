#include "platform/Timers.h"
#include "sessions/AntigravityActivityMonitor.h"
#include "sessions/SessionFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace sessiontest;
namespace AC = AntigravityConversations;

namespace {

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs).toUTC();
}

class AntigravityTest : public SessionFixture {
protected:
    AntigravityTest() : paths(AntigravityActivityMonitor::Paths::inHome(home.path()))
    {
        QDir().mkpath(home.path() + "/.gemini/antigravity/brain");
        exec("CREATE TABLE conversation_summaries (conversation_id TEXT, title TEXT, preview TEXT, workspace_uris TEXT,"
             " status TEXT, last_modified_time TEXT, parent_conversation_id TEXT, agent_name TEXT, killed INTEGER)");
    }
    void exec(const QString& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(paths.database.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.toStdString();
        sqlite3_close(db);
    }
    void row(const QString& id, const QString& status, const QString& modified, const QString& parent = "",
             const QString& agent = "", const QString& title = "", int killed = 0)
    {
        exec(QStringLiteral("INSERT INTO conversation_summaries VALUES ('%1', '%2', '', '[\"file:///src/%1\"]', '%3',"
                            " '%4', '%5', '%6', %7)")
                 .arg(id, title, status, modified, parent, agent).arg(killed));
    }
    void transcript(const QString& id, qint64 ago)
    {
        write(".gemini/antigravity/brain/" + id + "/.system_generated/logs/transcript.jsonl", "{}\n",
              clock.now().addSecs(-ago));
    }
    QList<AgentSession> scan() { return AntigravityActivityMonitor::scan(paths, clock.now(), AntigravityActivityMonitor::staleAfter); }

    AntigravityActivityMonitor::Paths paths;
};

TEST_F(AntigravityTest, WorkingRowsCountAtTheirTopLevelConversation)
{
    row("top", "CASCADE_RUN_STATUS_IDLE", "2025-05-01 08:00:00+00:00", "", "", "Ship it");
    for (const char* agent : {"a1", "a2", "a3"})
        row(agent, "CASCADE_RUN_STATUS_BUSY", "2025-05-01 09:00:00+00:00", "top", "helper");
    row("old", "CASCADE_RUN_STATUS_RUNNING", "2025-05-01 07:00:00+00:00");
    row("gone", "CASCADE_RUN_STATUS_RUNNING", "2025-05-01 10:00:00+00:00", "", "", "", 1);
    row("loopA", "CASCADE_RUN_STATUS_RUNNING", "2025-04-01 00:00:00Z", "loopB");
    row("loopB", "CASCADE_RUN_STATUS_RUNNING", "2025-04-01 00:00:01Z", "loopA");

    const QList<AgentSession> sessions = scan();
    QStringList ids;
    for (const AgentSession& s : sessions)
        ids << s.id;
    EXPECT_EQ(ids, (QStringList{"antigravity.top", "antigravity.old", "antigravity.loopB", "antigravity.loopA"}));
    EXPECT_EQ(sessions[0].name, "Ship it");
    EXPECT_EQ(sessions[0].projectPath, "/src/top");
    EXPECT_EQ(sessions[0].since, utc("2025-05-01T08:00:00Z"));
    EXPECT_EQ(sessions[0].threadID, "antigravity:top");
    EXPECT_EQ(sessions[0].detail, "Working");
}

TEST_F(AntigravityTest, TheNewestFreshTranscriptAddsItsConversation)
{
    transcript("norow", 30);
    transcript("older", 40);
    QList<AgentSession> sessions = scan();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].id, "antigravity.norow");
    EXPECT_EQ(sessions[0].name, "Antigravity");
    EXPECT_EQ(sessions[0].threadID, "antigravity:norow");
    EXPECT_EQ(sessions[0].projectPath, std::nullopt);
    EXPECT_EQ(sessions[0].since, clock.now().addSecs(-30));

    clock.advance(16'000); // 46 s old
    EXPECT_TRUE(scan().isEmpty());

    // A sub-agent's transcript lists its top-level conversation at the transcript's time.
    row("top", "CASCADE_RUN_STATUS_IDLE", "2025-05-01 08:00:00Z", "", "", "Ship it");
    row("sub", "CASCADE_RUN_STATUS_IDLE", "2025-05-01 08:00:00Z", "top", "helper");
    transcript("sub", 5);
    sessions = scan();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].id, "antigravity.top");
    EXPECT_EQ(sessions[0].since, clock.now().addSecs(-5));

    // Already listed from its working row: no second session, the row's time kept.
    exec("UPDATE conversation_summaries SET status = 'CASCADE_RUN_STATUS_RUNNING' WHERE conversation_id = 'top'");
    sessions = scan();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].since, utc("2025-05-01T08:00:00Z"));
}

TEST_F(AntigravityTest, PollsOffTheGuiThreadAndPublishOnce)
{
    platform::ManualTimerSource timers;
    row("w", "CASCADE_RUN_STATUS_RUNNING", "2025-05-01 08:00:00Z");
    AntigravityActivityMonitor monitor(paths, clock, timers);
    int published = 0;
    QObject::connect(&monitor, &AgentActivityMonitor::sessionsChanged, [&] { ++published; });
    monitor.start();
    for (int i = 0; i < 2; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        timers.fire(AntigravityActivityMonitor::defaultInterval);
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor.sessions().size(), 1);
    EXPECT_EQ(published, 1);
    monitor.stop();
    EXPECT_EQ(timers.count(), 0);
}

TEST_F(AntigravityTest, NoDatabaseGivesNothing)
{
    QFile::remove(paths.database);
    EXPECT_TRUE(AC::rows(paths.database).isEmpty());
    EXPECT_TRUE(scan().isEmpty());
}

} // namespace
