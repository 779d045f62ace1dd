#include "platform/Timers.h"
#include "platform/testing/ManualTimerSource.h"
#include "sessions/CodexActivityMonitor.h"
#include "sessions/SessionFixture.h"
#include "sessions/SessionTransitions.h"
#include "sessions/SessionPrinters.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace sessiontest;
using State = AgentSession::State;
using namespace std::chrono_literals;

namespace {

void exec(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

QString quoted(const QString& text)
{
    return "'" + QString(text).replace("'", "''") + "'";
}

class CodexTest : public SessionFixture {
protected:
    CodexTest() : stores(CodexActivityMonitor::Stores::inHome(home.path()))
    {
        QDir().mkpath(home.path() + "/.codex/sqlite");
        exec(stores.stateStore, "CREATE TABLE threads (id TEXT, rollout_path TEXT, cwd TEXT, title TEXT,"
                                " updated_at_ms INTEGER, archived INTEGER, thread_source TEXT)");
    }

    void thread(const QString& id, const QString& rollout, const QString& cwd, const QString& title, qint64 order,
                int archived = 0, const char* source = "user")
    {
        exec(stores.stateStore, QStringLiteral("INSERT INTO threads VALUES (%1, %2, %3, %4, %5, %6, '%7')")
                                    .arg(quoted(id), quoted(rollout), quoted(cwd), quoted(title))
                                    .arg(order).arg(archived).arg(QLatin1String(source)));
    }
    // A rollout whose last task event is `type`, stamped `stampAgo` s and changed `modifiedAgo` s before now.
    QString rollout(const QString& name, const char* type, qint64 stampAgo, qint64 modifiedAgo)
    {
        QByteArray text = R"({"timestamp":"2020-01-01T00:00:00Z","type":"session_meta","payload":{"id":"x"}})" "\n";
        if (type) {
            text += R"({"timestamp":")" + clock.now().addSecs(-stampAgo).toString(Qt::ISODateWithMs).toUtf8()
                  + R"(","type":"event_msg","payload":{"type":")" + type + "\"}}\n";
        }
        text += R"({"timestamp":"2020-01-01T00:00:00Z","type":"event_msg","payload":{"type":"token_count"}})" "\n";
        return write(".codex/sessions/" + name, text, clock.now().addSecs(-modifiedAgo));
    }
    // The desktop database with an older row and the given newest one.
    void desktop(const QString& updated, const QString& title, const QString& threadID, const QString& cwd,
                 bool withFolder = true)
    {
        const QString folder = withFolder ? ", " + quoted(cwd) : QString();
        exec(stores.desktopStore, QStringLiteral("CREATE TABLE local_thread_catalog (source_updated_at, display_title, thread_id%1);"
                                                 "INSERT INTO local_thread_catalog VALUES (1000, 'old', 'old'%2);"
                                                 "INSERT INTO local_thread_catalog VALUES (%3, %4, %5%6)")
                                      .arg(withFolder ? ", cwd" : "", withFolder ? ", '/old'" : "", quoted(updated),
                                           quoted(title), quoted(threadID), folder));
    }
    QList<AgentSession> scan() { return CodexActivityMonitor::scan(stores, clock.now(), CodexActivityMonitor::defaultStaleAfter); }

    CodexActivityMonitor::Stores stores;
};

TEST_F(CodexTest, StartedAndCompletedTasksAndTheIdleListing)
{
    thread("t-run", rollout("run.jsonl", "task_started", 20, 5), "/src/shop", "Fix the cart", 3);
    thread("t-done", rollout("done.jsonl", "task_complete", 60, 59), "", "", 2);
    thread("t-stale", rollout("stale.jsonl", "task_started", 700, 660), "/src/x", "Old", 1);
    thread("t-arch", rollout("arch.jsonl", "task_started", 1, 1), "/a", "Archived", 9, 1);
    thread("t-sub", rollout("sub.jsonl", "task_started", 1, 1), "/a", "Subagent", 9, 0, "exec");

    QList<AgentSession> list = scan();
    ASSERT_EQ(list.size(), 2);
    const AgentSession& run = list[0];
    EXPECT_EQ(run.id, QStringLiteral("codex.t-run"));
    EXPECT_EQ(run.threadID, QStringLiteral("codex:t-run"));
    EXPECT_EQ(run.name, QStringLiteral("Fix the cart"));
    EXPECT_EQ(run.detail, QStringLiteral("Codex · shop"));
    EXPECT_EQ(run.state, State::Busy);
    EXPECT_EQ(run.since, clock.now().addSecs(-20));
    EXPECT_EQ(run.bundleID, QStringLiteral("com.openai.codex"));
    EXPECT_EQ(run.projectPath, QStringLiteral("/src/shop"));
    const AgentSession& done = list[1];
    EXPECT_EQ(done.name, QStringLiteral("Codex"));
    EXPECT_EQ(done.detail, QStringLiteral("Codex"));
    EXPECT_EQ(done.projectPath, std::nullopt);
    EXPECT_EQ(done.state, State::Idle);

    clock.advance(30'000); // the finished thread is 90 s old: still listed
    EXPECT_EQ(scan().size(), 2);
    clock.advance(1'000);
    list = scan();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].id, QStringLiteral("codex.t-run"));
}

TEST_F(CodexTest, ARolloutWithoutTaskEventsCountsWhileItIsBeingWritten)
{
    thread("t", rollout("plain.jsonl", nullptr, 0, 3), "/p", "A title that is quite a bit longer than sixty characters in total, really", 1);
    QList<AgentSession> list = scan();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].state, State::Busy);
    EXPECT_EQ(list[0].since, clock.now().addSecs(-3));
    EXPECT_EQ(list[0].name.size(), 60);
    EXPECT_TRUE(list[0].name.endsWith(QChar(0x2026)));
    clock.advance(5'001);
    EXPECT_TRUE(scan().isEmpty());
}

TEST_F(CodexTest, RolloutPathsFromTheHomeAndMissingFiles)
{
    rollout("home.jsonl", "task_started", 1, 1);
    thread("t-home", "~/.codex/sessions/home.jsonl", "/p", "T", 2);
    thread("t-missing", home.path() + "/.codex/sessions/gone.jsonl", "/p", "T", 1);
    const QList<AgentSession> list = scan();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].id, QStringLiteral("codex.t-home"));
}

TEST_F(CodexTest, OnlyTheEightNewestThreadsAreRead)
{
    for (int i = 0; i < 10; ++i)
        thread(QString::number(i), rollout(QStringLiteral("r%1.jsonl").arg(i), "task_started", i, 1), "/p", "T", i);
    const QList<AgentSession> list = scan();
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list.first().id, QStringLiteral("codex.2"));
    EXPECT_EQ(list.last().id, QStringLiteral("codex.9"));
}

TEST_F(CodexTest, TheDesktopAppsNewestThread)
{
    thread("listed", rollout("l.jsonl", "task_started", 1, 1), "/p", "Listed", 1);
    const QString fresh = QString::number(clock.now().toSecsSinceEpoch() - 5);

    desktop(fresh, "", "desk", "/home/u/desk");
    QList<AgentSession> list = scan();
    ASSERT_EQ(list.size(), 2);
    const AgentSession& d = list[1];
    EXPECT_EQ(d.id, QStringLiteral("codex.desk"));
    EXPECT_EQ(d.name, QStringLiteral("Codex"));
    EXPECT_EQ(d.detail, QStringLiteral("Working"));
    EXPECT_EQ(d.state, State::Busy);
    EXPECT_EQ(d.since, clock.now().addSecs(-5));
    EXPECT_EQ(d.projectPath, QStringLiteral("/home/u/desk"));

    clock.advance(3'001); // more than 8 s old
    EXPECT_EQ(scan().size(), 1);
}

TEST_F(CodexTest, DesktopRowsThatAddNothing)
{
    thread("listed", rollout("l.jsonl", "task_started", 1, 1), "/p", "Listed", 1);
    const QString fresh = QString::number(clock.now().toSecsSinceEpoch() - 1);
    for (const auto& [updated, id] : {std::pair{fresh, QStringLiteral("listed")}, {QStringLiteral("soon"), QStringLiteral("x")},
                                      {" " + fresh, QStringLiteral("x")}}) {
        QFile::remove(stores.desktopStore);
        desktop(updated, "Title", id, "/c");
        EXPECT_EQ(scan().size(), 1) << qPrintable(updated);
    }
}

TEST_F(CodexTest, ADesktopDatabaseWithoutTheFolderColumnStillNamesItsThread)
{
    desktop(QString::number(clock.now().toSecsSinceEpoch()), "Desk", "d", "", false);
    const auto thread = CodexActivityMonitor::latestDesktopThread(stores.desktopStore);
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->title, QStringLiteral("Desk"));
    EXPECT_EQ(thread->cwd, std::nullopt);
    EXPECT_EQ(CodexActivityMonitor::latestDesktopThread(home.path() + "/none.db"), std::nullopt);
}

// Codex writes no line for its approval prompts; a question the model asks through its
// "request_user_input" tool is a call in the rollout, answered by the call's output.
TEST_F(CodexTest, AQuestionWaitsForItsAnswerThenTheTurnRunsOnEveryRound)
{
    const auto at = [&](qint64 secondsAgo) { return clock.now().addSecs(-secondsAgo).toString(Qt::ISODateWithMs).toUtf8(); };
    QByteArray text = R"({"timestamp":"2027-01-15T08:00:00.000Z","type":"session_meta","payload":{"id":"t","cwd":"/src/shop","cli_version":"0.104.0"}})" "\n";
    for (int round = 1; round <= 3; ++round) {
        const QByteArray call = "call_q" + QByteArray::number(round);
        text += R"({"timestamp":")" + at(40) + R"(","type":"event_msg","payload":{"type":"task_started","turn_id":"t)"
              + QByteArray::number(round) + R"(","model_context_window":258400}})" "\n";
        text += R"({"timestamp":")" + at(30) + R"(","type":"response_item","payload":{"type":"function_call","name":"request_user_input",)"
                R"("arguments":"{\"questions\":[{\"id\":\"scope\",\"header\":\"Scope\",\"question\":\"Which tests?\",)"
                R"(\"options\":[{\"label\":\"Unit\",\"description\":\"Fast\"}]}]}","call_id":")" + call + "\"}}\n";
        thread("t", write(".codex/sessions/q.jsonl", text, clock.now().addSecs(-30)), "/src/shop", "Pick the tests", 1);
        QList<AgentSession> list = scan();
        ASSERT_EQ(list.size(), 1) << round;
        EXPECT_EQ(list[0].state, State::Waiting) << round;
        EXPECT_EQ(list[0].since, clock.now().addSecs(-30)) << round;

        // Answered a minute later: the turn runs again from the answer.
        clock.advance(60'000);
        text += R"({"timestamp":")" + at(1) + R"(","type":"response_item","payload":{"type":"function_call_output","call_id":")"
              + call + R"(","output":"{\"answers\":{\"scope\":{\"answers\":[\"Unit\"]}}}"}})" "\n";
        text += R"({"timestamp":")" + at(0) + R"(","type":"event_msg","payload":{"type":"token_count","info":null}})" "\n";
        write(".codex/sessions/q.jsonl", text, clock.now());
        list = scan();
        ASSERT_EQ(list.size(), 1) << round;
        EXPECT_EQ(list[0].state, State::Busy) << round;
        EXPECT_EQ(list[0].since, clock.now().addSecs(-1)) << round;

        clock.advance(5'000);
        text += R"({"timestamp":")" + at(0) + R"(","type":"event_msg","payload":{"type":"task_complete","last_agent_message":"Done."}})" "\n";
        write(".codex/sessions/q.jsonl", text, clock.now());
        list = scan();
        ASSERT_EQ(list.size(), 1) << round;
        EXPECT_EQ(list[0].state, State::Idle) << round;
        clock.advance(60'000);
        exec(stores.stateStore, "DELETE FROM threads");
    }
}

// Stopped by the person, a turn is over at once and raises no "finished" notice, whether
// it was running a command or waiting on a question; the next turn, ending on its own, does.
TEST_F(CodexTest, AnInterruptedTurnReadsIdleAtOnceWithoutFinishingEveryRound)
{
    const auto at = [&](qint64 secondsAgo) { return clock.now().addSecs(-secondsAgo).toString(Qt::ISODateWithMs).toUtf8(); };
    SessionTransitions transitions;
    std::vector<SessionTransitions::Event::Kind> events;
    transitions.onEvent = [&](const SessionTransitions::Event& e) { events.push_back(e.kind); };
    using Kinds = std::vector<SessionTransitions::Event::Kind>;
    QByteArray text = R"({"timestamp":"2027-01-15T08:00:00.000Z","type":"session_meta","payload":{"id":"t","cwd":"/src/shop","cli_version":"0.104.0"}})" "\n";
    // Appends the lines, scans, and passes the reading to the transitions.
    const auto readAfter = [&](const QByteArray& lines) {
        text += lines;
        thread("t", write(".codex/sessions/i.jsonl", text, clock.now()), "/src/shop", "Speed up the cart", 1);
        const QList<AgentSession> list = scan();
        exec(stores.stateStore, "DELETE FROM threads");
        events.clear();
        transitions.update({{"codex", list}}, clock.now());
        EXPECT_EQ(list.size(), 1);
        return list.value(0);
    };
    const auto taskStarted = [&](const QByteArray& turn) -> QByteArray {
        return R"({"timestamp":")" + at(0) + R"(","type":"event_msg","payload":{"type":"task_started","turn_id":")" + turn
             + R"(","model_context_window":258400}})" "\n";
    };
    const auto call = [&](const QByteArray& name, const QByteArray& id) -> QByteArray {
        return R"({"timestamp":")" + at(0) + R"(","type":"response_item","payload":{"type":"function_call","name":")" + name
             + R"(","arguments":"{}","call_id":")" + id + "\"}}\n";
    };

    for (int round = 1; round <= 3; ++round) {
        const QByteArray turn = "019fbf55-0000-7000-8000-00000000000" + QByteArray::number(round);
        // Stopped while a command runs, or while a question waits for its answer.
        const bool onAQuestion = round == 2;
        AgentSession s = readAfter(taskStarted(turn + "a"));
        EXPECT_EQ(s.state, State::Busy) << round;
        clock.advance(4'000);
        s = readAfter(onAQuestion ? call("request_user_input", "call_q" + QByteArray::number(round))
                                  : call("shell", "call_s" + QByteArray::number(round)));
        EXPECT_EQ(s.state, onAQuestion ? State::Waiting : State::Busy) << round;
        clock.advance(3'000);
        s = readAfter(R"({"timestamp":")" + at(1) + R"(","type":"event_msg","payload":{"type":"turn_aborted","turn_id":")" + turn
                      + R"(a","reason":"interrupted","started_at":1800000000,"completed_at":1800000007,"duration_ms":7012}})" "\n"
                      + R"({"timestamp":")" + at(0) + R"(","type":"event_msg","payload":{"type":"token_count","info":null}})" "\n");
        EXPECT_EQ(s.state, State::Idle) << round;
        EXPECT_TRUE(s.interrupted) << round;
        EXPECT_EQ(s.since, clock.now().addSecs(-1)) << round;
        EXPECT_EQ(events, Kinds{}) << round;

        // The next prompt runs and ends on its own: finished.
        clock.advance(20'000);
        s = readAfter(taskStarted(turn + "b"));
        EXPECT_EQ(s.state, State::Busy) << round;
        EXPECT_FALSE(s.interrupted) << round;
        EXPECT_EQ(events, Kinds{}) << round;
        clock.advance(6'000);
        s = readAfter(R"({"timestamp":")" + at(0) + R"(","type":"event_msg","payload":{"type":"task_complete","turn_id":")" + turn
                      + R"(b","last_agent_message":"Done."}})" "\n");
        EXPECT_EQ(s.state, State::Idle) << round;
        EXPECT_FALSE(s.interrupted) << round;
        EXPECT_EQ(events, Kinds{SessionTransitions::Event::Kind::Finished}) << round;
        clock.advance(30'000);
    }
}

TEST(CodexRolloutLineTest, Events)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const QDateTime stamp = QDateTime(QDate(2027, 1, 15), QTime(8, 0), Qt::UTC);
    const QString started = R"({"timestamp":"2027-01-15T08:00:00Z","type":"event_msg","payload":{"type":"task_started"}})";
    using R = std::optional<ClaudeTurnState::Reading>;
    EXPECT_EQ(CodexActivityMonitor::parseRolloutLine(started, now.addSecs(-600), now), (R{{State::Busy, stamp}}));
    EXPECT_EQ(CodexActivityMonitor::parseRolloutLine(started, now.addSecs(-601), now), (R{{State::Idle, now.addSecs(-601)}}));
    EXPECT_EQ(CodexActivityMonitor::parseRolloutLine(R"({"payload":{"type":"turn_aborted"}})", now.addSecs(-9), now),
              (R{{State::Idle, now.addSecs(-9)}}));
    EXPECT_EQ(CodexActivityMonitor::parseRolloutLine(R"({"timestamp":"2027-01-15T08:00:00Z","payload":{"type":"task_complete"}})", now, now),
              (R{{State::Idle, stamp}}));
    // Stopped by the person (Esc), the turn is over at once and did not finish, however long
    // ago the rollout changed; a task another one replaced, or a review that ended, is just over.
    const auto aborted = [](const char* reason) -> QString {
        return QStringLiteral(R"({"timestamp":"2027-01-15T08:00:00Z","type":"event_msg","payload":{"type":"turn_aborted",)"
                              R"("turn_id":"019fbf55-ef48-70f1-991c-989a330a104a","reason":"%1","started_at":1800000000,)"
                              R"("completed_at":1800000006,"duration_ms":6019}})").arg(QLatin1String(reason));
    };
    for (qint64 modifiedAgo : {0, 601})
        EXPECT_EQ(CodexActivityMonitor::parseRolloutLine(aborted("interrupted"), now.addSecs(-modifiedAgo), now),
                  (R{{State::Idle, stamp, true}})) << modifiedAgo;
    for (const char* reason : {"replaced", "review_ended"})
        EXPECT_EQ(CodexActivityMonitor::parseRolloutLine(aborted(reason), now, now), (R{{State::Idle, stamp, false}})) << reason;
    // A question waits, its answer runs, both within the running window.
    const QString question = R"({"timestamp":"2027-01-15T08:00:00Z","type":"response_item","payload":{"type":"function_call","name":"request_user_input","arguments":"{}","call_id":"call_1"}})";
    EXPECT_EQ(CodexActivityMonitor::parseRolloutLine(question, now.addSecs(-600), now), (R{{State::Waiting, stamp}}));
    EXPECT_EQ(CodexActivityMonitor::parseRolloutLine(question, now.addSecs(-601), now), (R{{State::Idle, now.addSecs(-601)}}));
    const QString answer = R"({"timestamp":"2027-01-15T08:00:00Z","type":"response_item","payload":{"type":"function_call_output","call_id":"call_1","output":"{}"}})";
    EXPECT_EQ(CodexActivityMonitor::parseRolloutLine(answer, now.addSecs(-5), now), (R{{State::Busy, stamp}}));
    for (const char* line : {R"({"payload":{"type":"function_call","name":"shell","call_id":"c"}})",
                             R"({"payload":{"type":"token_count"}})", R"({"payload":"task_started"})",
                             R"({"type":"task_started"})", "garbage \"type\":\"task_started\""})
        EXPECT_EQ(CodexActivityMonitor::parseRolloutLine(QString::fromUtf8(line), now, now), std::nullopt) << line;
}

TEST_F(CodexTest, TheMonitorPollsEveryTwoSeconds)
{
    platform::ManualTimerSource timers;
    thread("t", rollout("t.jsonl", "task_complete", 80, 80), "/p", "T", 1);
    CodexActivityMonitor monitor(stores, clock, timers);
    monitor.start();
    EXPECT_EQ(timers.count(CodexActivityMonitor::defaultInterval), 1);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ASSERT_EQ(monitor.sessions().size(), 1);
    EXPECT_FALSE(monitor.isBusy());

    clock.advance(11'000);
    timers.fire(CodexActivityMonitor::defaultInterval);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(monitor.sessions().isEmpty());

    monitor.stop();
    EXPECT_EQ(timers.count(), 0);
}

} // namespace
