#include "platform/Timers.h"
#include "platform/testing/ManualTimerSource.h"
#include "sessions/AntigravityActivityMonitor.h"
#include "sessions/SessionFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace sessiontest;
namespace AC = AntigravityConversations;

namespace {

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
    // By default Antigravity was launched long before any file of the test.
    QList<AgentSession> scan(std::optional<QDateTime> launchedAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
    {
        return AntigravityActivityMonitor::scan(paths, clock.now(), AntigravityActivityMonitor::staleAfter, launchedAt);
    }
    static QStringList idsOf(const QList<AgentSession>& sessions)
    {
        QStringList out;
        for (const AgentSession& s : sessions)
            out << s.id;
        return out;
    }
    // A row time `ago` seconds before the clock, as Antigravity writes it.
    QString ago(qint64 seconds) const
    {
        return clock.now().addSecs(-seconds).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss+00:00"));
    }

    AntigravityActivityMonitor::Paths paths;
};

TEST_F(AntigravityTest, WorkingRowsCountAtTheirTopLevelConversation)
{
    row("top", "CASCADE_RUN_STATUS_IDLE", ago(600), "", "", "Ship it");
    for (const char* agent : {"a1", "a2", "a3"})
        row(agent, "CASCADE_RUN_STATUS_BUSY", ago(60), "top", "helper");
    row("old", "CASCADE_RUN_STATUS_RUNNING", ago(700));
    row("gone", "CASCADE_RUN_STATUS_RUNNING", ago(10), "", "", "", 1);
    row("loopA", "CASCADE_RUN_STATUS_RUNNING", ago(800), "loopB");
    row("loopB", "CASCADE_RUN_STATUS_RUNNING", ago(799), "loopA");

    const QList<AgentSession> sessions = scan();
    QStringList ids;
    for (const AgentSession& s : sessions)
        ids << s.id;
    EXPECT_EQ(ids, (QStringList{"antigravity.top", "antigravity.old", "antigravity.loopB", "antigravity.loopA"}));
    EXPECT_EQ(sessions[0].name, "Ship it");
    EXPECT_EQ(sessions[0].projectPath, "/src/top");
    EXPECT_EQ(sessions[0].since, clock.now().addSecs(-600));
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
    row("top", "CASCADE_RUN_STATUS_IDLE", ago(100), "", "", "Ship it");
    row("sub", "CASCADE_RUN_STATUS_IDLE", ago(100), "top", "helper");
    transcript("sub", 5);
    sessions = scan();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].id, "antigravity.top");
    EXPECT_EQ(sessions[0].since, clock.now().addSecs(-5));

    // Already listed from its working row: no second session, the row's time kept.
    exec("UPDATE conversation_summaries SET status = 'CASCADE_RUN_STATUS_RUNNING' WHERE conversation_id = 'top'");
    sessions = scan();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].since, clock.now().addSecs(-100));
}

TEST_F(AntigravityTest, PollsOffTheGuiThreadAndPublishOnce)
{
    platform::ManualTimerSource timers;
    row("w", "CASCADE_RUN_STATUS_RUNNING", ago(30));
    std::atomic<bool> askedOnGuiThread{false};
    const QDateTime launched = clock.now().addSecs(-3600);
    AntigravityActivityMonitor monitor(paths, clock, timers, [&]() -> std::optional<QDateTime> {
        askedOnGuiThread = askedOnGuiThread || QThread::currentThread() == qApp->thread();
        return launched;
    });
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
    EXPECT_FALSE(askedOnGuiThread);
    monitor.stop();
    EXPECT_EQ(timers.count(), 0);
}

TEST_F(AntigravityTest, AWorkingStatusNothingRenewedEndsAndAClosedAntigravityListsNothing)
{
    // A run Antigravity left marked working a year ago, and one renewed only by its transcript.
    row("crashed", "CASCADE_RUN_STATUS_RUNNING", "2025-05-01 10:20:30+00:00", "", "", "Old crashed run");
    row("quiet", "CASCADE_RUN_STATUS_RUNNING", ago(3600), "", "", "Long build");
    transcript("quiet", 600);
    row("top", "CASCADE_RUN_STATUS_IDLE", ago(7200), "", "", "Parent");
    row("sub", "CASCADE_RUN_STATUS_BUSY", ago(899), "top", "helper");
    row("stale", "CASCADE_RUN_STATUS_BUSY", ago(901), "", "", "Stale");

    QStringList ids;
    for (const AgentSession& s : scan())
        ids << s.id;
    EXPECT_EQ(ids, (QStringList{"antigravity.quiet", "antigravity.top"}));

    // Quiet past the limit: the transcript's run has ended too.
    clock.advance(301'000);
    ids.clear();
    for (const AgentSession& s : scan())
        ids << s.id;
    EXPECT_TRUE(ids.isEmpty()) << ids.join(' ').toStdString();

    // Antigravity closed: nothing works, however fresh its files.
    row("fresh", "CASCADE_RUN_STATUS_RUNNING", ago(1));
    transcript("fresh", 1);
    EXPECT_EQ(scan().size(), 1);
    EXPECT_TRUE(scan(std::nullopt).isEmpty());

    // The monitor of a closed Antigravity publishes nothing, so no agent counts as busy.
    platform::ManualTimerSource timers;
    AntigravityActivityMonitor monitor(paths, clock, timers, [] { return std::optional<QDateTime>(); });
    monitor.start();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(monitor.isBusy());
    EXPECT_TRUE(monitor.sessions().isEmpty());
    monitor.stop();
}

TEST_F(AntigravityTest, ARunFromBeforeAntigravitysLaunchIsNeverWorking)
{
    // A run that crashed five minutes ago, its transcript written then; Antigravity started
    // again two minutes ago. Three reads in a row, each checked.
    row("crashed", "CASCADE_RUN_STATUS_RUNNING", ago(300), "", "", "Crashed run");
    transcript("crashed", 300);
    const QDateTime launched = clock.now().addSecs(-120);
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(scan(launched).isEmpty()) << round << idsOf(scan(launched)).join(' ').toStdString();
        EXPECT_EQ(idsOf(scan()), QStringList{"antigravity.crashed"}) << round; // it would count in the earlier launch
        clock.advance(2'000);
    }

    // A run of this launch counts, by its row or its transcript; the old one still does not.
    row("new", "CASCADE_RUN_STATUS_RUNNING", ago(10), "", "", "New run");
    EXPECT_EQ(idsOf(scan(launched)), QStringList{"antigravity.new"});
    exec("UPDATE conversation_summaries SET status = 'CASCADE_RUN_STATUS_IDLE' WHERE conversation_id = 'new'");
    transcript("fresh", 5);
    EXPECT_EQ(idsOf(scan(launched)), QStringList{"antigravity.fresh"});
}

TEST_F(AntigravityTest, NoDatabaseGivesNothing)
{
    QFile::remove(paths.database);
    EXPECT_TRUE(AC::rows(paths.database).isEmpty());
    EXPECT_TRUE(scan().isEmpty());
}

} // namespace
