// Codex rollouts as Codex writes them today: forks and subagents that begin with a copy of their
// parent's lines, clocks that go back, rollouts rewritten in place or emptied and restored.
// Every day and model of the ledger equals what the files state, on a first scan and pass
// after pass as they grow.
#include "WorkerHome.h"

#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A running total (or one turn's usage) as a token count states it.
struct CodexUse {
    qint64 input = 0; // cached included, as Codex counts it
    qint64 cached = 0;
    qint64 output = 0;
};

CodexUse operator+(const CodexUse& a, const CodexUse& b)
{
    return {a.input + b.input, a.cached + b.cached, a.output + b.output};
}

QByteArray usageJson(const CodexUse& use)
{
    return R"({"input_tokens":)" + QByteArray::number(use.input) + R"(,"cached_input_tokens":)" + QByteArray::number(use.cached)
        + R"(,"output_tokens":)" + QByteArray::number(use.output) + R"(,"reasoning_output_tokens":0,"total_tokens":)"
        + QByteArray::number(use.input + use.output) + "}";
}

QByteArray codexMeta(const QByteArray& stamp, const QByteArray& id, const QByteArray& more = {})
{
    return R"({"timestamp":")" + stamp + R"(","type":"session_meta","payload":{"id":")" + id + R"(","timestamp":")" + stamp
        + R"(","cwd":"/w","originator":"codex_cli_rs","cli_version":"0.104.0")" + more + "}}\n";
}

QByteArray codexTurnAt(const QByteArray& stamp, const QByteArray& model = "gpt-5.5")
{
    return R"({"timestamp":")" + stamp + R"(","type":"turn_context","payload":{"cwd":"/w","approval_policy":"on-request","model":")"
        + model + R"(","summary":"auto"}})" "\n";
}

QByteArray codexCount(const QByteArray& stamp, const CodexUse& total, const CodexUse& last)
{
    return R"({"timestamp":")" + stamp + R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":)"
        + usageJson(total) + R"(,"last_token_usage":)" + usageJson(last) + R"(,"model_context_window":258400},"rate_limits":null}})" "\n";
}

QByteArray codexUserMessage(const QByteArray& stamp, const QByteArray& text)
{
    return R"({"timestamp":")" + stamp + R"(","type":"event_msg","payload":{"type":"user_message","message":")" + text + R"("}})" "\n";
}

// The ledger's Codex rows, one per day and model: "day model fresh-input output cache-read replies".
using CodexRows = std::vector<std::string>;

CodexRows codexRows(const QJsonDocument& ledger)
{
    CodexRows rows;
    const QJsonObject days = ledger[u"days"][u"codex"].toObject();
    for (auto day = days.begin(); day != days.end(); ++day) {
        const QJsonObject models = day.value()[u"byModel"].toObject();
        for (auto model = models.begin(); model != models.end(); ++model) {
            const QJsonValue t = model.value();
            rows.push_back(QStringLiteral("%1 %2 in %3 out %4 read %5 replies %6")
                               .arg(day.key(), model.key())
                               .arg(t[u"input"].toInteger())
                               .arg(t[u"output"].toInteger())
                               .arg(t[u"cacheRead"].toInteger())
                               .arg(t[u"replies"].toInteger())
                               .toStdString());
        }
    }
    return rows;
}

// The rows a first scan of the home's files as they are gives (a new ledger beside the other).
CodexRows codexFreshRows(const WorkerHome& home)
{
    static int fresh = 0;
    const QString path = home.path() + "/codex-fresh-" + QString::number(++fresh) + "/ledger.json";
    EXPECT_EQ(home.run(QStringList{path}).status, 0);
    return codexRows(QJsonDocument::fromJson(home.read(path)));
}

std::string codexRow(const char* day, const char* model, qint64 fresh, qint64 output, qint64 cached, int replies)
{
    return QStringLiteral("%1 %2 in %3 out %4 read %5 replies %6")
        .arg(QLatin1String(day), QLatin1String(model))
        .arg(fresh)
        .arg(output)
        .arg(cached)
        .arg(replies)
        .toStdString();
}

const QByteArray parentId = "0199a1b2-0000-7000-8000-00000000000a";
const QByteArray forkId = "0199a1b2-0000-7000-8000-00000000000b";
const QByteArray forkOfForkId = "0199a1b2-0000-7000-8000-00000000000c";
const QByteArray subagentId = "0199a1b2-0000-7000-8000-00000000000d";
const QByteArray untimedId = "0199a1b2-0000-7000-8000-00000000000e";

QString rolloutPath(const char* day, const QByteArray& id)
{
    return QStringLiteral(".codex/sessions/2025/03/%1/rollout-2025-03-%1T10-00-00-%2.jsonl").arg(QLatin1String(day), QString::fromLatin1(id));
}

} // namespace

// A parent, its fork, a fork of that fork and a subagent, each written in three passes. A fork
// begins with its own session line, its parent's (and their parents') and a copy of the
// parent's lines, running totals included: stamped with the moment of the fork (the desktop
// app, a subagent) or with their own times (a fork of a fork). Its own totals carry on from
// the copy's last one; a subagent's start again from nothing. Only what each did itself counts.
TEST(LedgerWorkerCodexTest, ForksAndSubagentsBookOnlyTheirOwnWork)
{
    const CodexUse p1{1000, 400, 100}, p2{1500, 800, 150}; // the parent's two turns
    const CodexUse f1{5000, 4000, 300};                     // the fork's own turn
    const CodexUse g1{2000, 1500, 40};                      // the fork of the fork's own turn
    const CodexUse s1{800, 0, 60};                          // the subagent's own turn

    // The parent, as its own rollout holds it.
    const QByteArray parentHead = codexMeta("2025-03-01T10:00:00.000Z", parentId) + codexTurnAt("2025-03-01T10:00:01.000Z");
    const QByteArray parentTurn1 = codexUserMessage("2025-03-01T10:00:01.000Z", "first") + codexCount("2025-03-01T10:00:05.000Z", p1, p1);
    const QByteArray parentTurn2 = codexUserMessage("2025-03-01T10:01:00.000Z", "second") + codexCount("2025-03-01T10:01:09.000Z", p1 + p2, p2);
    // The fork, made the next day, its copy stamped with the moment it was made.
    QByteArray forkCopy = codexMeta("2025-03-02T09:00:00.000Z", forkId, R"(,"forked_from_id":")" + parentId + "\"")
        + codexMeta("2025-03-02T09:00:00.001Z", parentId) + codexTurnAt("2025-03-02T09:00:00.001Z")
        + codexUserMessage("2025-03-02T09:00:00.002Z", "first") + codexCount("2025-03-02T09:00:00.002Z", p1, p1)
        + codexUserMessage("2025-03-02T09:00:00.003Z", "second") + codexCount("2025-03-02T09:00:00.003Z", p1 + p2, p2);
    const QByteArray forkOwn = codexTurnAt("2025-03-02T09:00:40.000Z") + codexUserMessage("2025-03-02T09:00:40.000Z", "fork")
        + codexCount("2025-03-02T09:00:52.000Z", p1 + p2 + f1, f1);
    // The fork of the fork, two days on: its ancestors' session lines and their lines at their own times.
    const QByteArray forkOfFork = codexMeta("2025-03-03T08:00:00.000Z", forkOfForkId, R"(,"forked_from_id":")" + forkId + "\"")
        + codexMeta("2025-03-02T09:00:00.000Z", forkId, R"(,"forked_from_id":")" + parentId + "\"")
        + parentHead + parentTurn1 + parentTurn2 + forkOwn
        + codexTurnAt("2025-03-03T08:00:30.000Z") + codexUserMessage("2025-03-03T08:00:30.000Z", "again")
        + codexCount("2025-03-03T08:00:41.000Z", p1 + p2 + f1 + g1, g1);
    // A subagent the parent spawned: its copy follows its first turn context, stamped with the
    // moment of the spawn; its own totals start again.
    const QByteArray subagentCopy =
        codexMeta("2025-03-01T10:02:00.000Z", subagentId,
                  R"(,"source":{"subagent":{"thread_spawn":{"parent_thread_id":")" + parentId + R"(","depth":1}}},"agent_nickname":"Carson")")
        + codexMeta("2025-03-01T10:02:00.000Z", parentId) + codexTurnAt("2025-03-01T10:02:00.000Z", "gpt-5.4-mini")
        + codexCount("2025-03-01T10:02:00.000Z", p1, p1) + codexCount("2025-03-01T10:02:00.000Z", p1 + p2, p2);
    // A branch whose session lines tell no time: the copy is stamped with the moment it was made.
    const QByteArray untimedBranch = R"({"type":"session_meta","payload":{"id":")" + untimedId + R"(","forked_from_id":")" + parentId
        + R"("}})" "\n" R"({"type":"session_meta","payload":{"id":")" + parentId + R"("}})" "\n"
        + codexTurnAt("2025-03-04T07:00:00.000Z") + codexCount("2025-03-04T07:00:00.000Z", p1, p1)
        + R"({"type":"session_meta","payload":{"id":")" + parentId + R"("}})" "\n"
        + codexCount("2025-03-04T07:00:00.100Z", p1 + p2, p2) + codexUserMessage("2025-03-04T07:00:20.000Z", "branch")
        + codexCount("2025-03-04T07:00:31.000Z", p1 + p2 + CodexUse{300, 100, 50}, CodexUse{300, 100, 50});
    const QByteArray subagentOwn = codexUserMessage("2025-03-01T10:02:00.500Z", "review") + codexCount("2025-03-01T10:02:14.000Z", s1, s1);

    struct Round {
        const char* what;
        QList<std::pair<QString, QByteArray>> appended;
        CodexRows expected;
    } rounds[] = {
        {"the parent's first turn, the fork's copy and the subagent's",
         {{rolloutPath("01", parentId), parentHead + parentTurn1},
          {rolloutPath("02", forkId), forkCopy},
          {rolloutPath("01", subagentId), subagentCopy}},
         {codexRow("2025-03-01", "gpt-5.5", 600, 100, 400, 1)}},
        {"the parent's second turn, the fork's and the subagent's own",
         {{rolloutPath("01", parentId), parentTurn2}, {rolloutPath("02", forkId), forkOwn}, {rolloutPath("01", subagentId), subagentOwn}},
         {codexRow("2025-03-01", "gpt-5.4-mini", 800, 60, 0, 1), codexRow("2025-03-01", "gpt-5.5", 1300, 250, 1200, 2),
          codexRow("2025-03-02", "gpt-5.5", 1000, 300, 4000, 1)}},
        {"a fork of the fork, and a branch whose session lines tell no time",
         {{rolloutPath("03", forkOfForkId), forkOfFork}, {rolloutPath("04", untimedId), untimedBranch}},
         {codexRow("2025-03-01", "gpt-5.4-mini", 800, 60, 0, 1), codexRow("2025-03-01", "gpt-5.5", 1300, 250, 1200, 2),
          codexRow("2025-03-02", "gpt-5.5", 1000, 300, 4000, 1), codexRow("2025-03-03", "gpt-5.5", 500, 40, 1500, 1),
          codexRow("2025-03-04", "gpt-5.5", 200, 50, 100, 1)}},
    };
    WorkerHome home;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        for (const auto& [path, bytes] : round.appended)
            home.write(path, bytes, true);
        ASSERT_EQ(home.scan(), 0);
        EXPECT_EQ(codexRows(home.ledger()), round.expected);
        EXPECT_EQ(codexFreshRows(home), round.expected);
    }
}

// A clock set a day forward before the third reply and back before the fourth: every reply
// counts, on a first scan and pass by pass; so does a rollout that names its model only after
// its first token count, or never (Codex 0.53).
TEST(LedgerWorkerCodexTest, EveryReplyCountsWhateverItsDateAndWhereverItsModelIsNamed)
{
    const CodexUse one{10, 0, 1}, ten{20, 0, 10}, hundred{30, 0, 100}, thousand{40, 0, 1000}, tenThousand{50, 0, 10000};
    const QByteArray head = codexMeta("2025-03-01T10:00:00.000Z", parentId) + codexTurnAt("2025-03-01T10:00:00.000Z");
    const QList<QByteArray> appended{
        codexCount("2025-03-01T10:00:01.000Z", one, one) + codexCount("2025-03-01T10:00:02.000Z", one + ten, ten),
        codexCount("2025-03-02T10:00:03.000Z", one + ten + hundred, hundred),
        codexCount("2025-03-01T10:00:04.000Z", one + ten + hundred + thousand, thousand)
            + codexCount("2025-03-01T10:00:05.000Z", one + ten + hundred + thousand + tenThousand, tenThousand),
    };
    const CodexRows expected[] = {
        {codexRow("2025-03-01", "gpt-5.5", 30, 11, 0, 2)},
        {codexRow("2025-03-01", "gpt-5.5", 30, 11, 0, 2), codexRow("2025-03-02", "gpt-5.5", 30, 100, 0, 1)},
        {codexRow("2025-03-01", "gpt-5.5", 120, 11011, 0, 4), codexRow("2025-03-02", "gpt-5.5", 30, 100, 0, 1)},
    };
    WorkerHome home;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        home.write(rolloutPath("01", parentId), round == 0 ? head + appended[0] : appended[round], round > 0);
        ASSERT_EQ(home.scan(), 0);
        EXPECT_EQ(codexRows(home.ledger()), expected[round]);
        EXPECT_EQ(codexFreshRows(home), expected[round]);
    }

    // Codex 0.53 counts tokens before its first turn context, or writes none: such replies go
    // under the model a later line names, else under "unknown".
    const CodexUse a{1211 + 10880, 10880, 182};
    WorkerHome early;
    early.write(rolloutPath("01", forkId), codexMeta("2025-03-01T10:00:00.000Z", forkId)
                                              + codexCount("2025-03-01T10:00:09.000Z", a, a)
                                              + codexTurnAt("2025-03-01T10:00:10.000Z", "gpt-5-codex"));
    early.write(rolloutPath("01", subagentId), codexMeta("2025-03-01T11:00:00.000Z", subagentId)
                                                  + codexCount("2025-03-01T11:00:09.000Z", a, a));
    const CodexRows earlyRows{codexRow("2025-03-01", "gpt-5-codex", 1211, 182, 10880, 1),
                                codexRow("2025-03-01", "unknown", 1211, 182, 10880, 1)};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) { // the one that names no model grows by a turn
            const CodexUse total{a.input * (round + 1), a.cached * (round + 1), a.output * (round + 1)};
            early.write(rolloutPath("01", subagentId),
                        codexCount("2025-03-01T11:0" + QByteArray::number(round) + ":00.000Z", total, a), true);
        }
        ASSERT_EQ(early.scan(), 0);
        CodexRows rows = earlyRows;
        rows[1] = codexRow("2025-03-01", "unknown", 1211 * (round + 1), 182 * (round + 1), 10880 * (round + 1), round + 1);
        EXPECT_EQ(codexRows(early.ledger()), rows);
        EXPECT_EQ(codexFreshRows(early), rows);
    }
}

// A rollout written over in place by another session's (the same size, larger, smaller, its
// replies dated before the old ones) is counted whole; one emptied, cut short or restored with
// the same session's lines counts each of its replies once.
TEST(LedgerWorkerCodexTest, RewrittenRolloutsCountTheirNewRepliesAndRestoredOnesNoneTwice)
{
    // A session's rollout: replies n = 1..count, output outputBase * n each, one a second.
    const auto session = [](const QByteArray& id, const QByteArray& hour, int count, qint64 outputBase = 10) {
        QByteArray bytes = codexMeta("2025-03-01T" + hour + ":00:00.000Z", id) + codexTurnAt("2025-03-01T" + hour + ":00:00.000Z");
        CodexUse total;
        for (int n = 1; n <= count; ++n) {
            const CodexUse turn{100, 0, outputBase * n};
            total = total + turn;
            bytes += codexCount("2025-03-01T" + hour + ":00:" + QByteArray::number(10 + n) + ".000Z", total, turn);
        }
        return bytes;
    };
    const QString path = rolloutPath("01", parentId);
    WorkerHome home;
    home.write(path, session(parentId, "12", 3)); // 10 + 20 + 30
    ASSERT_EQ(home.scan(), 0);
    qint64 output = 60;
    int replies = 3;

    struct Round {
        const char* what;
        QByteArray bytes;
        qint64 addedOutput;
        int addedReplies;
    } rounds[] = {
        // Another session, dated earlier, of the very same size: 11 + 22 + 33.
        {"the same size", session(forkId, "09", 3, 11), 66, 3},
        {"larger", session(forkOfForkId, "08", 5, 12), 12 * 15, 5},
        {"smaller", session(subagentId, "07", 1, 13), 13, 1},
        // The last session's lines again after the file was emptied, then with one more reply.
        {"emptied", QByteArray(), 0, 0},
        {"restored with one more", session(subagentId, "07", 2, 13), 26, 1},
        {"cut short in its second reply", session(subagentId, "07", 2, 13).chopped(40), 0, 0},
        {"whole again, with a third", session(subagentId, "07", 3, 13), 39, 1},
    };
    ASSERT_EQ(rounds[0].bytes.size(), session(parentId, "12", 3).size());
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        home.write(path, round.bytes);
        ASSERT_EQ(home.scan(), 0);
        output += round.addedOutput;
        replies += round.addedReplies;
        const QJsonValue day = home.ledger()[u"days"][u"codex"][u"2025-03-01"][u"totals"];
        EXPECT_EQ(day[u"output"].toInteger(), output);
        EXPECT_EQ(day[u"replies"].toInteger(), replies);
    }
}
