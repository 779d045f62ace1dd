// The worker keeps going where one record or one file would otherwise stall the ledger.
#include "WorkerHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString codexName = QStringLiteral("rollout-2025-03-01T10-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b.jsonl");

qint64 output(const QJsonDocument& ledger, const QString& provider, const QString& key = QStringLiteral("2025-03-01"))
{
    return ledger[u"days"][provider][key][u"totals"][u"output"].toInteger();
}

} // namespace

TEST(LedgerWorkerMends, RepliesWithImpossibleCountsAreSkipped)
{
    WorkerHome home;
    const QByteArray reply = claudeReply("msg_ok", "2025-03-01T10:00:00.000Z", 1, 10);
    QByteArray bad1 = claudeReply("msg_neg", "2025-03-01T10:00:00.000Z", -1, 10);
    QByteArray bad2 = claudeReply("msg_frac", "2025-03-01T10:00:00.000Z", 1, 10).replace("\"input_tokens\":1", "\"input_tokens\":1.5");
    QByteArray bad3 = claudeReply("msg_huge", "2025-03-01T10:00:00.000Z", 1, 10)
                          .replace("\"input_tokens\":1", R"("cache_creation":{"ephemeral_1h_input_tokens":2000000000000},"input_tokens":1)");
    home.write(".claude/projects/p/a.jsonl", bad1 + bad2 + bad3 + reply);
    home.write(".codex/sessions/x/" + codexName,
               R"({"timestamp":"2025-03-01T10:00:00.000Z","type":"turn_context","payload":{"model":"gpt-5.5"}})" "\n"
               R"({"timestamp":"2025-03-01T10:00:01.000Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":-5,"output_tokens":3}}}})" "\n"
               R"({"timestamp":"2025-03-01T10:00:02.000Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":5,"output_tokens":3}}}})" "\n");
    ASSERT_EQ(home.scan(), 0);
    const QJsonDocument ledger = home.ledger();
    EXPECT_EQ(output(ledger, "claude"), 10);
    EXPECT_EQ(ledger[u"seen"].toArray(), QJsonArray{"msg_ok"});
    EXPECT_EQ(output(ledger, "codex"), 3);
}

TEST(LedgerWorkerMends, OnlyRegularTranscriptFilesAreListed)
{
    WorkerHome home;
    const QString real = home.write(".claude/projects/p/real.jsonl", claudeReply("msg_1", "2025-03-01T10:00:00.000Z", 1, 1));
    home.write(".claude/projects/p/.hidden/h.jsonl", claudeReply("msg_h", "2025-03-01T10:00:00.000Z", 1, 100));
    home.write(".claude/projects/p/upper.JSONL", claudeReply("msg_u", "2025-03-01T10:00:00.000Z", 1, 100));
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.claude/projects/p/folder.jsonl"));
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(home.path() + "/.claude/projects/p/link.jsonl").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.path() + "/.claude/projects/p/fifo.jsonl").constData(), 0600), 0);

    ASSERT_EQ(home.scan(), 0);
    const QJsonDocument ledger = home.ledger();
    EXPECT_EQ(ledger[u"cursors"].toObject().keys(), QStringList{real});
    EXPECT_EQ(output(ledger, "claude"), 1);
}

TEST(LedgerWorkerMends, ArchivedCodexRolloutKeepsItsCursor)
{
    WorkerHome home;
    home.copyFixture("home/codex", ".codex");
    ASSERT_EQ(home.scan(), 0);
    const QJsonDocument before = home.ledger();
    const QString from = home.path() + "/.codex/sessions/2025/03/01/" + codexName;
    const QString to = home.path() + "/.codex/archived_sessions/" + codexName;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(to).path()));
    ASSERT_TRUE(QFile::rename(from, to));

    ASSERT_EQ(home.scan(), 0);
    const QJsonDocument after = home.ledger();
    EXPECT_EQ(after[u"days"], before[u"days"]);
    EXPECT_EQ(after[u"cursors"].toObject().keys(), QStringList{to});
    EXPECT_EQ(after[u"cursors"][to], before[u"cursors"][from]);
}

TEST(LedgerWorkerMends, ReplacedOrEmptiedTranscriptIsReadFromTheStart)
{
    // Replies without ids are counted each time they are read, so a re-read shows.
    const auto anonymous = [](qint64 out) -> QByteArray {
        return claudeReply("x", "2025-03-01T10:00:00.000Z", 1, out).replace(R"("id":"x",)", "");
    };
    WorkerHome home;
    const QString file = ".claude/projects/p/t.jsonl";
    home.write(file, anonymous(1));
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(output(home.ledger(), "claude"), 1);

    // Rewritten and longer: the byte before the cursor is no longer a line feed.
    home.write(file, "{\"note\":\"a longer first line than before\"}\n" + anonymous(10) + anonymous(100));
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(output(home.ledger(), "claude"), 111);

    // Emptied: a fresh cursor, so what is written next is read from byte 0.
    home.write(file, "");
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(home.ledger()[u"cursors"][home.path() + "/" + file][u"offset"].toInteger(), 0);
    home.write(file, anonymous(1000));
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(output(home.ledger(), "claude"), 1111);
}
