#include "platform/Timers.h"
#include "platform/testing/ManualTimerSource.h"
#include "claudeprofiles/ClaudeProfiles.h"
#include "sessions/ClaudeSessionMonitor.h"
#include "sessions/ClaudeSessionRecord.h"
#include "sessions/SessionFixture.h"
#include "usage/UsagePrinters.h"

#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace sessiontest;
using State = AgentSession::State;
using namespace std::chrono_literals;

namespace {

const QDateTime kMonitorNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

std::optional<ClaudeSessionRecord> parse(const char* json)
{
    return ClaudeSessionRecord::parse(QJsonDocument::fromJson(json).object(), kMonitorNow);
}

// ---- records ---------------------------------------------------------------

struct StateCase {
    const char* name;
    const char* fields;
    State state;
    bool hasStatus;
};

void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(RecordStateTest, StatusAndTempoDecide)
{
    const QByteArray json = QByteArray(R"({"pid":42,"cwd":"/w/p")") + GetParam().fields + "}";
    const auto record = parse(json.constData());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->session.state, GetParam().state);
    EXPECT_EQ(record->hasStatus, GetParam().hasStatus);
}

INSTANTIATE_TEST_SUITE_P(Rules, RecordStateTest,
    testing::Values(StateCase{"BlockedTempoBeatsBusyStatus", R"(,"tempo":"blocked","status":"busy")", State::Waiting, true},
                    StateCase{"WaitingStatusBeatsActiveTempo", R"(,"status":"waiting","tempo":"active")", State::Waiting, true},
                    StateCase{"ActiveTempo", R"(,"tempo":"active")", State::Busy, true},
                    StateCase{"BusyStatus", R"(,"status":"busy")", State::Busy, true},
                    StateCase{"IdleStatusDecidesItself", R"(,"status":"idle")", State::Idle, true},
                    StateCase{"UnknownTempoStillDecides", R"(,"tempo":"sleepy")", State::Idle, true},
                    StateCase{"StatusOfAnotherTypeIsAbsent", R"(,"status":1)", State::Idle, false},
                    StateCase{"Neither", "", State::Idle, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClaudeSessionRecordTest, FieldsOfTheSession)
{
    const auto full = parse(R"({"pid":4242,"cwd":"/home/u/shop/","sessionId":"abc-1","name":"Fix cart",
        "entrypoint":"claude-vscode","needs":"permission","statusUpdatedAt":1800000000500,"updatedAt":1,
        "startedAt":1799999000000,"status":"busy"})");
    ASSERT_TRUE(full);
    const AgentSession& s = full->session;
    EXPECT_EQ(s.id, QStringLiteral("claude.4242"));
    EXPECT_EQ(s.name, QStringLiteral("Fix cart"));
    EXPECT_EQ(s.detail, QStringLiteral("VS Code · shop"));
    EXPECT_EQ(s.waitingFor, QStringLiteral("permission"));
    EXPECT_EQ(s.since, QDateTime::fromMSecsSinceEpoch(1'800'000'000'500, Qt::UTC));
    EXPECT_EQ(s.pid, 4242);
    EXPECT_EQ(s.projectPath, QStringLiteral("/home/u/shop/"));
    EXPECT_EQ(s.threadID, QStringLiteral("claude:abc-1"));
    EXPECT_EQ(s.bundleID, std::nullopt);
    EXPECT_EQ(full->startedAt, QDateTime::fromMSecsSinceEpoch(1'799'999'000'000, Qt::UTC));

    const auto bare = parse(R"({"pid":7,"cwd":"/srv/app","updatedAt":1700000000000,"procStart":"Wed Mar  4 09:15:02 2026",
        "waitingFor":"answer","needs":"permission"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->session.name, QStringLiteral("app"));
    EXPECT_EQ(bare->session.detail, QStringLiteral("Terminal · app"));
    EXPECT_EQ(bare->session.waitingFor, QStringLiteral("answer"));
    EXPECT_EQ(bare->session.since, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));
    EXPECT_EQ(bare->session.threadID, bare->session.id); // no session id
    EXPECT_EQ(bare->startedAt, QDateTime(QDate(2026, 3, 4), QTime(9, 15, 2), Qt::UTC));

    EXPECT_EQ(parse(R"({"pid":7,"cwd":"/a","status":"busy"})")->session.since, kMonitorNow); // no update time
}

TEST(ClaudeSessionRecordTest, InvalidRecords)
{
    for (const char* json : {R"({"pid":"42","cwd":"/a"})", R"({"pid":42})", R"({"pid":42,"cwd":7})",
                             R"({"pid":4.5,"cwd":"/a"})", R"({"pid":4294967296,"cwd":"/a"})", R"({"cwd":"/a"})"})
        EXPECT_FALSE(parse(json)) << json;
}

TEST(ClaudeSessionRecordTest, EntrypointLabelsAndStartDates)
{
    const std::pair<std::optional<QString>, const char*> labels[] = {
        {QStringLiteral("claude-desktop"), "Desktop"}, {QStringLiteral("claude-desktop-3p"), "Desktop"},
        {QStringLiteral("claude-vscode"), "VS Code"},  {QStringLiteral("local-agent"), "Agent"},
        {QStringLiteral("cli"), "Terminal"},           {std::nullopt, "Terminal"}};
    for (const auto& [value, label] : labels)
        EXPECT_EQ(ClaudeSessionRecord::entrypointLabel(value), QString::fromLatin1(label));

    EXPECT_EQ(ClaudeSessionRecord::processStartDate("Fri Jan 15 08:00:00 2027"), QDateTime(QDate(2027, 1, 15), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(ClaudeSessionRecord::processStartDate("  Wed  Mar 4 09:15:02   2026 "), QDateTime(QDate(2026, 3, 4), QTime(9, 15, 2), Qt::UTC));
    EXPECT_EQ(ClaudeSessionRecord::processStartDate("2026-03-04 09:15"), std::nullopt);
}

// ---- scans of a fixture home ----------------------------------------------------------

class ClaudeScanTest : public SessionFixture {
protected:
    QString sessions() const { return home.path() + "/.claude/sessions"; }
    QString projects() const { return home.path() + "/.claude/projects"; }

    void record(const QString& name, qint64 pid, const QByteArray& fields)
    {
        write(".claude/sessions/" + name, QByteArray("{\"pid\":") + QByteArray::number(pid) + ",\"cwd\":\"/work/my app\"" + fields + "}");
    }
    QString transcriptPath(const QString& sessionID) const { return ".claude/projects/-work-my-app/" + sessionID + ".jsonl"; }

    QList<AgentSession> scan() { return ClaudeSessionMonitor::scan(sessions(), projects(), clock.now()); }
    static QStringList ids(const QList<AgentSession>& list)
    {
        QStringList out;
        for (const AgentSession& s : list)
            out.append(s.id);
        return out;
    }
};

TEST_F(ClaudeScanTest, LiveRecordsNewestFirstWithTheirOwnOrTheTranscriptsState)
{
    const QDateTime ended = clock.now().addSecs(-40);
    const QByteArray endedLine = R"({"type":"assistant","message":{"stop_reason":"end_turn"},"timestamp":")"
        + ended.toString(Qt::ISODateWithMs).toUtf8() + "\"}\n";
    write(transcriptPath("s-status"), endedLine);
    write(transcriptPath("s-tail"), endedLine);

    const qint64 a = startAgent(), b = startAgent(), c = startAgent();
    const qint64 updated = clock.now().addSecs(-100).toMSecsSinceEpoch();
    record("a.json", a, R"(,"status":"busy","sessionId":"s-status","statusUpdatedAt":)" + QByteArray::number(updated + 50'000));
    record("b.json", b, R"(,"sessionId":"s-tail","updatedAt":)" + QByteArray::number(updated));
    record("c.json", c, R"(,"sessionId":"no-transcript","updatedAt":)" + QByteArray::number(updated - 1000));

    const QList<AgentSession> list = scan();
    ASSERT_EQ(ids(list), (QStringList{"claude." + QString::number(b), "claude." + QString::number(a), "claude." + QString::number(c)}));
    EXPECT_EQ(list[0].state, State::Idle); // decided by the transcript
    EXPECT_EQ(list[0].since, ended);
    EXPECT_EQ(list[1].state, State::Busy); // a status never looks at the transcript
    EXPECT_EQ(list[2].state, State::Idle);
    EXPECT_EQ(list[2].since, QDateTime::fromMSecsSinceEpoch(updated - 1000, Qt::UTC));

    // Without a projects folder the record's own state and time stand.
    const QList<AgentSession> own = ClaudeSessionMonitor::scan(sessions(), std::nullopt, clock.now());
    ASSERT_EQ(own.size(), 3);
    EXPECT_EQ(own[1].id, "claude." + QString::number(b));
    EXPECT_EQ(own[1].since, QDateTime::fromMSecsSinceEpoch(updated, Qt::UTC));
}

// Lines as Claude Code 2.1 writes them: every content block of a reply is a line of its own,
// with the reply's message id, a growing output count and a null stop reason; the turn ends
// with system lines after the last reply.
namespace claude21 {

QByteArray stamp(const QDateTime& at)
{
    return at.toUTC().toString(Qt::ISODateWithMs).toUtf8();
}

QByteArray common(const char* uuid, const char* parent)
{
    return QByteArray(R"({"parentUuid":")") + parent + R"(","isSidechain":false,"userType":"external","cwd":"/work/my app",)"
        R"("sessionId":"s-21","version":"2.1.12","gitBranch":"main",)" + R"("uuid":")" + uuid + "\",";
}

QByteArray prompt(const char* uuid, const char* parent, const QDateTime& at)
{
    return common(uuid, parent) + R"("type":"user","message":{"role":"user","content":"Fix the failing test"},)"
        R"("timestamp":")" + stamp(at) + "\"}\n";
}

QByteArray toolResult(const char* uuid, const char* parent, const QDateTime& at)
{
    return common(uuid, parent) + R"("type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_01",)"
        R"("type":"tool_result","content":"ok"}]},"toolUseResult":{"stdout":"ok","stderr":""},"timestamp":")"
        + stamp(at) + "\"}\n";
}

QByteArray block(const char* uuid, const char* parent, const char* messageID, const QByteArray& content, int output,
                 const QDateTime& at)
{
    return common(uuid, parent) + R"("message":{"model":"claude-opus-4-5-20251101","id":")" + messageID
        + R"(","type":"message","role":"assistant","content":[)" + content
        + R"(],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":3,"cache_creation_input_tokens":412,)"
          R"("cache_read_input_tokens":18230,"output_tokens":)" + QByteArray::number(output)
        + R"(,"service_tier":"standard"}},"requestId":"req_011","type":"assistant","timestamp":")" + stamp(at) + "\"}\n";
}

QByteArray stopHookSummary(const char* uuid, const char* parent, const QDateTime& at)
{
    return common(uuid, parent) + R"("type":"system","subtype":"stop_hook_summary","hookCount":1,"hookInfos":[{"command":"true"}],)"
        R"("hookErrors":[],"preventedContinuation":false,"stopReason":"","hasOutput":false,"level":"suggestion",)"
        R"("timestamp":")" + stamp(at) + "\"}\n";
}

QByteArray turnDuration(const char* uuid, const char* parent, const QDateTime& at, bool sidechain = false)
{
    QByteArray line = common(uuid, parent) + R"("type":"system","subtype":"turn_duration","durationMs":48211,"timestamp":")"
        + stamp(at) + R"(","isMeta":false})" + "\n";
    if (sidechain)
        line.replace(R"("isSidechain":false)", R"("isSidechain":true)");
    return line;
}

// The person's interrupt: after a tool call Claude Code first refuses the call, then notes
// the interrupt; during a reply it notes it alone.
QByteArray interrupt(const char* uuid, const char* parent, const QDateTime& at, bool forTool)
{
    QByteArray lines;
    if (forTool)
        lines += common("r1", parent) + R"("type":"user","message":{"role":"user","content":[{"type":"tool_result",)"
            R"("content":"The user doesn't want to proceed with this tool use. The tool use was rejected (eg. if it was a file edit, )"
            R"(the new_string was NOT written to the file). STOP what you are doing and wait for the user to tell you how to proceed.",)"
            R"("is_error":true,"tool_use_id":"toolu_01"}]},"toolUseResult":"Error: The user doesn't want to proceed with this tool use.",)"
            R"("timestamp":")" + stamp(at) + "\"}\n";
    return lines + common(uuid, forTool ? "r1" : parent) + R"("type":"user","message":{"role":"user","content":[{"type":"text","text":")"
        + (forTool ? "[Request interrupted by user for tool use]" : "[Request interrupted by user]") + R"("}]},"timestamp":")"
        + stamp(at) + "\"}\n";
}

QByteArray question(const char* uuid, const char* parent, const QDateTime& at)
{
    return block(uuid, parent, "msg_01Q",
                 R"({"type":"tool_use","id":"toolu_01Q","name":"AskUserQuestion","input":{"questions":[{"question":"Which store should the cache use?",)"
                 R"("header":"Store","options":[{"label":"SQLite","description":"One file"},{"label":"Redis","description":"A server"}],"multiSelect":false}]}})",
                 40, at);
}

QByteArray plan(const char* uuid, const char* parent, const QDateTime& at)
{
    return block(uuid, parent, "msg_01P",
                 R"({"type":"tool_use","id":"toolu_01P","name":"ExitPlanMode","input":{"plan":"# Cache\n\n1. Add the table\n2. Read through it"}})", 60, at);
}

QByteArray answer(const char* uuid, const char* parent, const char* toolID, const char* text, const QDateTime& at)
{
    return common(uuid, parent) + R"("type":"user","message":{"role":"user","content":[{"type":"tool_result","content":")" + text
        + R"(","tool_use_id":")" + toolID + R"("}]},"timestamp":")" + stamp(at) + "\"}\n";
}

} // namespace claude21

TEST_F(ClaudeScanTest, AClaudeCode21TurnEndsAtItsSystemLineAndEveryRoundReadsTrue)
{
    using namespace claude21;
    const qint64 pid = startAgent();
    record("t.json", pid, R"(,"sessionId":"s-21","updatedAt":)" + QByteArray::number(clock.now().toMSecsSinceEpoch()));
    const QDateTime start = clock.now();
    QByteArray transcript;
    const auto readAfter = [&](const QByteArray& lines, qint64 seconds) {
        transcript += lines;
        clock.setNow(start.addSecs(seconds));
        write(transcriptPath("s-21"), transcript, clock.now());
        const QList<AgentSession> list = scan();
        EXPECT_EQ(list.size(), 1);
        return list.value(0);
    };

    // A turn: thinking, text and a tool call of one reply, each on its own line.
    AgentSession s = readAfter(prompt("u1", "", start)
                                   + block("a1", "u1", "msg_01A", R"({"type":"thinking","thinking":"Look first.","signature":"Eu4E"})", 8, start.addSecs(2))
                                   + block("a2", "a1", "msg_01A", R"({"type":"text","text":"Running the tests."})", 31, start.addSecs(3))
                                   + block("a3", "a2", "msg_01A", R"({"type":"tool_use","id":"toolu_01","name":"Bash","input":{"command":"ctest"}})", 96, start.addSecs(4)),
                               5);
    EXPECT_EQ(s.state, State::Busy);
    EXPECT_EQ(s.since, start.addSecs(4));

    s = readAfter(toolResult("u2", "a3", start.addSecs(20))
                      + block("a4", "u2", "msg_01B", R"({"type":"text","text":"Fixed."})", 12, start.addSecs(25)),
                  26);
    EXPECT_EQ(s.state, State::Busy);
    EXPECT_EQ(s.since, start.addSecs(25));

    // The turn's end: idle at once, since the system line's time, not ten minutes on.
    s = readAfter(stopHookSummary("s1", "a4", start.addSecs(27)), 28);
    EXPECT_EQ(s.state, State::Idle);
    EXPECT_EQ(s.since, start.addSecs(27));
    s = readAfter(turnDuration("s2", "s1", start.addSecs(28)), 30);
    EXPECT_EQ(s.state, State::Idle);
    EXPECT_EQ(s.since, start.addSecs(28));

    // The next prompt runs again; a subagent's own turn end is activity, not the turn's end.
    s = readAfter(prompt("u3", "s2", start.addSecs(60)) + turnDuration("x1", "u3", start.addSecs(70), true), 71);
    EXPECT_EQ(s.state, State::Busy);
    EXPECT_EQ(s.since, start.addSecs(70));
    s = readAfter(block("a5", "u3", "msg_01C", R"({"type":"text","text":"Done."})", 5, start.addSecs(80))
                      + turnDuration("s3", "a5", start.addSecs(81)),
                  82);
    EXPECT_EQ(s.state, State::Idle);
    EXPECT_EQ(s.since, start.addSecs(81));
}

// Turns as people really leave them: stopped in a tool call or in a reply, held on a
// question or a plan; three rounds, each read from the growing transcript.
TEST_F(ClaudeScanTest, InterruptsQuestionsAndPlansReadAsThePersonLeftThemEveryRound)
{
    using namespace claude21;
    const qint64 pid = startAgent();
    record("t.json", pid, R"(,"sessionId":"s-21","updatedAt":)" + QByteArray::number(clock.now().toMSecsSinceEpoch()));
    const QDateTime start = clock.now();
    QByteArray transcript;
    const auto readAfter = [&](const QByteArray& lines, qint64 seconds) {
        transcript += lines;
        clock.setNow(start.addSecs(seconds));
        write(transcriptPath("s-21"), transcript, clock.now());
        const QList<AgentSession> list = scan();
        EXPECT_EQ(list.size(), 1);
        return list.value(0);
    };

    for (int round = 0; round < 3; ++round) {
        const qint64 t = round * 3000;
        // Stopped in a tool call: idle at once, interrupted, no turn end needed.
        AgentSession s = readAfter(prompt("u1", "", start.addSecs(t))
                                       + block("a1", "u1", "msg_01A", R"({"type":"tool_use","id":"toolu_01","name":"Bash","input":{"command":"ctest"}})", 20, start.addSecs(t + 2)),
                                   t + 3);
        EXPECT_EQ(s.state, State::Busy) << round;
        s = readAfter(interrupt("i1", "a1", start.addSecs(t + 9), true), t + 10);
        EXPECT_EQ(s.state, State::Idle) << round;
        EXPECT_TRUE(s.interrupted) << round;
        EXPECT_EQ(s.since, start.addSecs(t + 9)) << round;

        // Stopped in a reply.
        s = readAfter(prompt("u2", "i1", start.addSecs(t + 20))
                          + block("a2", "u2", "msg_01B", R"({"type":"text","text":"Let me look at the"})", 4, start.addSecs(t + 22)),
                      t + 23);
        EXPECT_EQ(s.state, State::Busy) << round;
        EXPECT_FALSE(s.interrupted) << round;
        s = readAfter(interrupt("i2", "a2", start.addSecs(t + 24), false), t + 25);
        EXPECT_EQ(s.state, State::Idle) << round;
        EXPECT_TRUE(s.interrupted) << round;

        // A question open for twenty minutes still waits; its answer runs the turn on.
        s = readAfter(prompt("u3", "i2", start.addSecs(t + 30)) + question("a3", "u3", start.addSecs(t + 35)), t + 36);
        EXPECT_EQ(s.state, State::Waiting) << round;
        EXPECT_EQ(s.since, start.addSecs(t + 35)) << round;
        clock.setNow(start.addSecs(t + 35 + 1200));
        EXPECT_EQ(scan().value(0).state, State::Waiting) << round;
        s = readAfter(answer("r3", "a3", "toolu_01Q",
                             R"(User has answered your questions: \"Which store should the cache use?\"=\"SQLite\". You can now continue with the user's answers in mind.)",
                             start.addSecs(t + 1300)),
                      t + 1301);
        EXPECT_EQ(s.state, State::Busy) << round;
        EXPECT_EQ(s.since, start.addSecs(t + 1300)) << round;

        // A plan waits for approval; approved, the turn runs on and ends as usual.
        s = readAfter(plan("a4", "r3", start.addSecs(t + 1320)), t + 1321);
        EXPECT_EQ(s.state, State::Waiting) << round;
        s = readAfter(answer("r4", "a4", "toolu_01P", "User has approved your plan. You can now start coding.", start.addSecs(t + 1400)),
                      t + 1401);
        EXPECT_EQ(s.state, State::Busy) << round;
        s = readAfter(block("a5", "r4", "msg_01C", R"({"type":"text","text":"Done."})", 5, start.addSecs(t + 1500))
                          + turnDuration("s5", "a5", start.addSecs(t + 1501)),
                      t + 1502);
        EXPECT_EQ(s.state, State::Idle) << round;
        EXPECT_FALSE(s.interrupted) << round;
    }
}

TEST_F(ClaudeScanTest, DeadOrReusedProcessesAndOtherFilesAreNotListed)
{
    const qint64 live = startAgent();
    const qint64 started = startTimeOf(live).toMSecsSinceEpoch();
    record("dead.json", deadPid(), R"(,"status":"busy")");
    record("reused.json", live, R"(,"status":"busy","startedAt":)" + QByteArray::number(started - 300'000));
    record("tmp.json.tmp", live, R"(,"status":"busy")");
    record("upper.JSON", live, R"(,"status":"busy")");
    write(".claude/sessions/broken.json", "{\"pid\":");
    write(".claude/sessions/list.json", "[1,2]");
    EXPECT_TRUE(scan().isEmpty());

    record("same.json", live, R"(,"status":"busy","startedAt":)" + QByteArray::number(started + 299'000));
    EXPECT_EQ(ids(scan()), QStringList{"claude." + QString::number(live)});
}

TEST_F(ClaudeScanTest, ASessionIdThatIsNoPlainFileNameSkipsTheRecord)
{
    const qint64 agent = startAgent();
    write(".claude/projects/secret.jsonl", "{\"type\":\"user\"}\n");
    for (const char* id : {"../../secret", "a/b", "..", "."}) {
        record("r.json", agent, QByteArray(R"(,"sessionId":")") + id + "\"");
        EXPECT_TRUE(scan().isEmpty()) << id;
    }
    record("r.json", agent, R"(,"sessionId":"plain-id")");
    EXPECT_EQ(scan().size(), 1);
}

TEST_F(ClaudeScanTest, MissingFolderGivesNothing)
{
    EXPECT_TRUE(scan().isEmpty());
}

// ---- the monitor -------------------------------------------------------------------------

class ClaudeMonitorTest : public ClaudeScanTest {
protected:
    // Waits for the scan running in the background to be delivered.
    static void settle()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    platform::ManualTimerSource timers;
};

TEST_F(ClaudeMonitorTest, ARecordWrittenAfterStartIsListedAfterTheDebounce)
{
    QDir().mkpath(sessions());
    ClaudeSessionMonitor monitor(sessions(), clock, timers);
    QList<QList<AgentSession>> received;
    monitor.subscribe(&monitor, [&](const QList<AgentSession>& list) { received.append(list); });
    ASSERT_EQ(received.size(), 1); // the current list at once
    monitor.start();
    EXPECT_EQ(timers.count(ClaudeSessionMonitor::defaultLivenessInterval), 1);
    settle();
    EXPECT_EQ(received.size(), 1); // still empty: nothing published

    const qint64 agent = startAgent();
    record("new.json", agent, R"(,"status":"busy")");
    record("other.json", agent, R"(,"status":"busy")");
    // The folder watch reacts within a second; a burst keeps one debounce pending.
    QTRY_COMPARE_WITH_TIMEOUT(timers.count(ClaudeSessionMonitor::debounceDelay), 1, 1000);
    EXPECT_EQ(timers.fire(ClaudeSessionMonitor::debounceDelay), 1);
    settle();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received.last(), monitor.sessions());
    EXPECT_EQ(monitor.sessions().size(), 2);
    EXPECT_TRUE(monitor.isBusy());
}

TEST_F(ClaudeMonitorTest, TheLivenessTickDropsEndedProcessesAndFindsALateFolder)
{
    ClaudeSessionMonitor monitor(sessions(), clock, timers); // no folder yet: no watch
    monitor.start();
    settle();
    const qint64 agent = startAgent();
    record("a.json", agent, R"(,"status":"waiting")");
    timers.fire(ClaudeSessionMonitor::defaultLivenessInterval);
    settle();
    ASSERT_EQ(monitor.sessions().size(), 1);
    EXPECT_FALSE(monitor.isBusy());

    endAgent(agent);
    timers.fire(ClaudeSessionMonitor::defaultLivenessInterval);
    settle();
    EXPECT_TRUE(monitor.sessions().isEmpty());
}

TEST_F(ClaudeMonitorTest, StopDropsTheReadInFlightKeepsTheListAndEndsTheTimers)
{
    const qint64 agent = startAgent();
    record("a.json", agent, R"(,"status":"busy")");
    ClaudeSessionMonitor monitor(sessions(), clock, timers);
    monitor.start();
    settle();
    ASSERT_EQ(monitor.sessions().size(), 1);

    record("b.json", startAgent(), R"(,"status":"idle")");
    timers.fire(ClaudeSessionMonitor::defaultLivenessInterval);
    monitor.stop(); // the scan now running is thrown away
    settle();
    EXPECT_EQ(monitor.sessions().size(), 1);
    EXPECT_EQ(timers.count(), 0);

    monitor.start(); // a restart reads at once
    monitor.start();
    EXPECT_EQ(timers.count(ClaudeSessionMonitor::defaultLivenessInterval), 1);
    settle();
    EXPECT_EQ(monitor.sessions().size(), 2);
}

TEST_F(ClaudeMonitorTest, AProfilesMonitorWatchesItsSessionsFolder)
{
    const QList<ClaudeProfile> profiles = ClaudeProfile::discover(home.path());
    ASSERT_FALSE(profiles.isEmpty());
    const auto monitor = ClaudeSessionMonitor::forProfile(profiles.first(), clock, timers);
    EXPECT_EQ(monitor->directory(), sessions());
}

} // namespace
