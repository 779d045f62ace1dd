#include "platform/Timers.h"
#include "platform/testing/ManualTimerSource.h"
#include "sessions/CursorActivityMonitor.h"
#include "sessions/SessionFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace sessiontest;
using State = AgentSession::State;
using namespace std::chrono_literals;

namespace {

const QDateTime launched = QDateTime::fromString("2026-03-02T10:00:00Z", Qt::ISODate);

QDateTime at(const char* time)
{
    return QDateTime::fromString(QStringLiteral("2026-03-02T%1Z").arg(QLatin1String(time)), Qt::ISODate);
}

QString ms(const char* time)
{
    return QString::number(at(time).toMSecsSinceEpoch());
}

std::optional<AgentSession> header(const QString& json, std::optional<QDateTime> running, const QDateTime& now,
                                   const CursorActivityMonitor::FolderMap& folders = {})
{
    return CursorActivityMonitor::sessionFromHeader(json, running, now, folders, CursorActivityMonitor::defaultStaleAfter);
}

TEST(CursorHeaderTest, RunningNeedsALaunchBeforeTheLastActivityAndFreshness)
{
    const QString running = R"({"composerId":"c1","unfinishedRunAt":)" + ms("10:05:00")
                          + R"(,"conversationCheckpointLastUpdatedAt":)" + ms("10:06:00") + "}";
    const auto busy = header(running, launched, at("10:20:00"), {{"c1", "/src/app"}});
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->id, "cursor.c1");
    EXPECT_EQ(busy->threadID, "cursor:c1");
    EXPECT_EQ(busy->state, State::Busy);
    EXPECT_EQ(busy->since, at("10:05:00"));
    EXPECT_EQ(busy->name, "Untitled chat");
    EXPECT_EQ(busy->detail, "Cursor");
    EXPECT_EQ(busy->waitingFor, std::nullopt);
    EXPECT_EQ(busy->projectPath, "/src/app");
    EXPECT_EQ(busy->bundleID, "com.todesktop.230313mzl4w4u92");

    EXPECT_TRUE(header(running, launched, at("10:21:00")));  // exactly 900 s
    EXPECT_FALSE(header(running, launched, at("10:21:01"))); // stale
    EXPECT_FALSE(header(running, std::nullopt, at("10:07:00")));     // Cursor not running
    EXPECT_FALSE(header(running, at("10:06:01"), at("10:07:00")));   // active before this launch
    EXPECT_FALSE(header(R"({"composerId":"c1","unfinishedRunAt":")" + at("10:05:00").toString(Qt::ISODate)
                            + R"("})", launched, at("10:06:00"))); // ISO strings are no times
}

TEST(CursorHeaderTest, AQuestionForTheUserLastsWhileThisLaunchOfCursorFlagsIt)
{
    struct Case {
        QString json;
        std::optional<QDateTime> since; // none: not listed
    };
    const QDateTime now = at("10:30:00");
    const Case cases[] = {
        {R"({"composerId":"w","hasBlockingPendingActions":false,"hasPendingPlan":true,"lastUpdatedAt":)" + ms("10:20:00") + "}",
         at("10:20:00")},
        {R"({"composerId":"w","hasBlockingPendingActions":"true","hasPendingPlan":false,"lastUpdatedAt":)" + ms("10:20:00") + "}",
         std::nullopt},
        {R"({"composerId":"w","hasBlockingPendingActions":true,"createdAt":)" + ms("10:25:00") + "}", at("10:25:00")},
        {R"({"composerId":"w","hasBlockingPendingActions":true,"lastUpdatedAt":)" + ms("10:15:00") + "}", at("10:15:00")},
        // Left unanswered for longer than a run's stale limit: still asked, still waiting.
        {R"({"composerId":"w","hasBlockingPendingActions":true,"lastUpdatedAt":)" + ms("10:14:59") + "}", at("10:14:59")},
        {R"({"composerId":"w","hasBlockingPendingActions":true,"unfinishedRunAt":)" + ms("10:01:00") + "}", at("10:01:00")},
        // From before this launch, or with no time at all.
        {R"({"composerId":"w","hasPendingPlan":true,"lastUpdatedAt":)" + ms("09:59:00") + "}", std::nullopt},
        {R"({"composerId":"w","hasBlockingPendingActions":true})", std::nullopt},
        {R"({"composerId":"w","lastUpdatedAt":)" + ms("10:20:00") + "}", std::nullopt},
        {R"({"hasBlockingPendingActions":true})", std::nullopt},
        {R"(["composerId"])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto s = header(c.json, launched, now);
        ASSERT_EQ(s.has_value(), c.since.has_value()) << c.json.toStdString();
        // Cursor closed: nothing waits, however fresh.
        EXPECT_FALSE(header(c.json, std::nullopt, now)) << c.json.toStdString();
        if (!s)
            continue;
        EXPECT_EQ(s->state, State::Waiting);
        EXPECT_EQ(s->waitingFor, "needs your input");
        EXPECT_EQ(s->since, *c.since) << c.json.toStdString();
        EXPECT_EQ(s->projectPath, std::nullopt);
    }
    const auto named = header(R"({"composerId":"n","hasPendingPlan":true,"name":"Fix login","subtitle":"Edited 2 files",)"
                              R"("lastUpdatedAt":)" + ms("10:29:00") + "}",
                              launched, now);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "Fix login");
    EXPECT_EQ(named->detail, "Edited 2 files");
}

class CursorMonitorTest : public SessionFixture {
protected:
    CursorMonitorTest() : store(CursorActivityMonitor::storeIn(home.path() + "/.config"))
    {
        QDir().mkpath(QFileInfo(store).path());
        exec("CREATE TABLE composerHeaders (value TEXT, isArchived INTEGER, recency INTEGER)");
    }
    void exec(const QString& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.toStdString();
        sqlite3_close(db);
    }
    void waiting(const QString& id, qint64 updatedAgo, int recency, int archived = 0)
    {
        exec(QStringLiteral("INSERT INTO composerHeaders VALUES ('{\"composerId\":\"%1\",\"hasPendingPlan\":true,"
                            "\"lastUpdatedAt\":%2}', %3, %4)")
                 .arg(id).arg(clock.now().addSecs(-updatedAgo).toMSecsSinceEpoch()).arg(archived).arg(recency));
    }
    void settle()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    QStringList ids(const QList<AgentSession>& sessions)
    {
        QStringList out;
        for (const AgentSession& s : sessions)
            out << s.id;
        return out;
    }

    QString store;
    platform::ManualTimerSource timers;
    int folderReads = 0;
};

TEST_F(CursorMonitorTest, ScanKeepsTheFortyNewestUnarchivedHeadersSortedBySince)
{
    waiting("archived", 1, 100, 1);
    for (int i = 0; i < 41; ++i)
        waiting(QStringLiteral("c%1").arg(i), i == 5 ? 0 : 100 + i, i);
    const QList<AgentSession> sessions = CursorActivityMonitor::scan(store, clock.now().addSecs(-3600), clock.now(), {},
                                                                     CursorActivityMonitor::defaultStaleAfter);
    ASSERT_EQ(sessions.size(), 40);
    EXPECT_FALSE(ids(sessions).contains("cursor.archived"));
    EXPECT_FALSE(ids(sessions).contains("cursor.c0")); // the lowest recency falls out
    EXPECT_EQ(sessions.first().id, "cursor.c5");
    EXPECT_EQ(sessions[1].id, "cursor.c1");
    EXPECT_TRUE(CursorActivityMonitor::scan(home.path() + "/missing.vscdb", clock.now().addSecs(-3600), clock.now(), {},
                                            CursorActivityMonitor::defaultStaleAfter).isEmpty());
}

TEST_F(CursorMonitorTest, PollsPublishChangesAndReadFoldersAfterAMinuteGap)
{
    waiting("a", 30, 1);
    CursorActivityMonitor monitor(
        store, [this] { ++folderReads; return CursorActivityMonitor::FolderMap{{"a", "/src/a"}}; },
        [this] { return std::optional<QDateTime>(clock.now().addSecs(-3600)); }, clock, timers);
    int published = 0;
    QObject::connect(&monitor, &AgentActivityMonitor::sessionsChanged, [&] { ++published; });
    monitor.start();
    settle();
    ASSERT_EQ(monitor.sessions().size(), 1);
    EXPECT_EQ(monitor.sessions().first().projectPath, "/src/a");
    EXPECT_EQ(folderReads, 1);

    clock.advance(2000);
    timers.fire(CursorActivityMonitor::defaultInterval);
    settle();
    EXPECT_EQ(published, 1); // equal list: nothing announced
    EXPECT_EQ(folderReads, 1);

    // A read in flight when the monitor stops is dropped.
    exec("DELETE FROM composerHeaders");
    monitor.refresh();
    monitor.stop();
    settle();
    EXPECT_EQ(monitor.sessions().size(), 1);
    EXPECT_EQ(timers.count(), 0);

    clock.advance(61'000);
    monitor.start();
    settle();
    EXPECT_TRUE(monitor.sessions().isEmpty());
    EXPECT_EQ(folderReads, 2);
}

} // namespace

namespace {

TEST_F(CursorMonitorTest, AQuestionWaitsAsLongAsThisLaunchFlagsItAndTheProcessWalkIsOffTheGuiThread)
{
    waiting("old", 3600, 1);
    waiting("fresh", 30, 2);
    exec(QStringLiteral("INSERT INTO composerHeaders VALUES ('{\"composerId\":\"run\",\"unfinishedRunAt\":%1}', 0, 3)")
             .arg(clock.now().addSecs(-60).toMSecsSinceEpoch()));
    std::optional<QDateTime> launch = clock.now().addSecs(-7200);
    std::atomic<bool> askedOnGuiThread{false};
    CursorActivityMonitor monitor(
        store, [this] { ++folderReads; return CursorActivityMonitor::FolderMap{}; },
        [&] {
            askedOnGuiThread = askedOnGuiThread || QThread::currentThread() == qApp->thread();
            return launch;
        },
        clock, timers);
    monitor.start();
    settle();
    EXPECT_EQ(ids(monitor.sessions()), (QStringList{"cursor.fresh", "cursor.run", "cursor.old"}));

    // Polls on, past a run's stale limit: the run has ended, the questions still wait.
    for (int round = 0; round < 3; ++round) {
        clock.advance(600'000);
        timers.fire(CursorActivityMonitor::defaultInterval);
        settle();
        const QStringList expected = round == 0 ? QStringList{"cursor.fresh", "cursor.run", "cursor.old"}
                                                : QStringList{"cursor.fresh", "cursor.old"};
        EXPECT_EQ(ids(monitor.sessions()), expected) << round;
        for (const AgentSession& s : monitor.sessions()) {
            if (s.id != QLatin1String("cursor.run")) {
                EXPECT_EQ(s.state, State::Waiting) << round;
            }
        }
    }

    // Cursor quits: its question is gone with it.
    const int folderReadsWhileOpen = folderReads;
    launch.reset();
    timers.fire(CursorActivityMonitor::defaultInterval);
    settle();
    EXPECT_TRUE(monitor.sessions().isEmpty());
    EXPECT_FALSE(askedOnGuiThread);

    // While it is closed its workspaces are not read, however long; the first poll after it
    // starts again reads them.
    clock.advance(120'000);
    timers.fire(CursorActivityMonitor::defaultInterval);
    settle();
    EXPECT_EQ(folderReads, folderReadsWhileOpen);
    // Started again: what the earlier launch flagged is not asked any more.
    launch = clock.now().addSecs(-60);
    waiting("again", 10, 4);
    timers.fire(CursorActivityMonitor::defaultInterval);
    settle();
    EXPECT_EQ(folderReads, folderReadsWhileOpen + 1);
    EXPECT_EQ(ids(monitor.sessions()), QStringList{"cursor.again"});
    monitor.stop();
}

} // namespace
