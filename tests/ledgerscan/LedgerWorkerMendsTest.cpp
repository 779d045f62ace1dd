// The worker keeps going where one record or one file would otherwise stall the ledger.
#include "WorkerHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString codexName = QStringLiteral("rollout-2025-03-01T10-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b.jsonl");

qint64 output(const QJsonDocument& ledger, const QString& provider, const QString& key = QStringLiteral("2025-03-01"))
{
    return ledger[u"days"][provider][key][u"totals"][u"output"].toInteger();
}

} // namespace

TEST(LedgerWorkerMendsTest, RepliesWithImpossibleCountsAreSkipped)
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

TEST(LedgerWorkerMendsTest, OnlyRegularTranscriptFilesAreListed)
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

TEST(LedgerWorkerMendsTest, ArchivedCodexRolloutKeepsItsCursor)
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
    // The same cursor, in the same file (a rename changes only its time of change).
    for (const char* member : {"offset", "codexTotal", "model", "codexCounted"})
        EXPECT_EQ(after[u"cursors"][to][QLatin1String(member)], before[u"cursors"][from][QLatin1String(member)]) << member;
    EXPECT_EQ(after[u"cursors"][to][u"file"][u"inode"], before[u"cursors"][from][u"file"][u"inode"]);
    EXPECT_EQ(after[u"cursors"][to][u"file"][u"head"], before[u"cursors"][from][u"file"][u"head"]);
    EXPECT_EQ(after[u"cursors"][to][u"file"][u"tail"], before[u"cursors"][from][u"file"][u"tail"]);
}

TEST(LedgerWorkerMendsTest, ReplacedOrEmptiedTranscriptIsReadFromTheStart)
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

TEST(LedgerWorkerMendsTest, AMovedHomeOrAChangedMountPointCountsEveryReplyOnce)
{
    // Replies without ids are counted each time they are read, so a second reading would show.
    const QByteArray anonymous = claudeReply("x", "2025-03-01T10:00:00.000Z", 1, 7).replace(R"("id":"x",)", "");
    WorkerHome home;
    home.copyFixture("home/codex", "homes/a/.codex");
    home.copyFixture("home/claude", "homes/a/.claude");
    home.write("homes/a/.claude/projects/p/anonymous.jsonl", anonymous);
    home.setHome(home.path() + "/homes/a");
    ASSERT_EQ(home.scan(), 0);
    const QJsonDocument before = home.ledger();
    ASSERT_FALSE(before[u"days"][u"codex"].toObject().isEmpty());

    // The home moved: the same transcripts at new paths.
    ASSERT_TRUE(QDir().rename(home.path() + "/homes/a", home.path() + "/homes/b"));
    home.setHome(home.path() + "/homes/b");
    ASSERT_EQ(home.scan(), 0);
    QJsonDocument after = home.ledger();
    EXPECT_EQ(after[u"days"], before[u"days"]);
    EXPECT_EQ(after[u"seen"].toArray().size(), before[u"seen"].toArray().size());
    EXPECT_EQ(after[u"cursors"].toObject().size(), before[u"cursors"].toObject().size());
    for (const QString& path : after[u"cursors"].toObject().keys())
        EXPECT_TRUE(path.startsWith(home.path() + "/homes/b/")) << qPrintable(path);

    // Reached through another mount point while the old path still holds them.
    ASSERT_TRUE(QFile::link(home.path() + "/homes/b", home.path() + "/mnt"));
    home.setHome(home.path() + "/mnt");
    ASSERT_EQ(home.scan(), 0);
    after = home.ledger();
    EXPECT_EQ(after[u"days"], before[u"days"]);

    // Once moved, a pass finds nothing new and writes nothing.
    const QStringList backups = home.backups();
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(home.backups(), backups);
}

TEST(LedgerWorkerMendsTest, ADamagedLedgerIsKeptAsideAndTheHistoryStartsAfresh)
{
    WorkerHome reference;
    reference.copyFixture("home/claude", ".claude");
    ASSERT_EQ(reference.scan(), 0);

    for (const QByteArray& damaged : {QByteArray(R"({"version":2,"days":{"claude":{)"), QByteArray("not a ledger \x01"),
                                      QByteArray(R"({"version":0,"days":{},"cursors":{},"seen":[]})")}) {
        WorkerHome home;
        home.copyFixture("home/claude", ".claude");
        home.write("data/Ledger/ledger.json", damaged);
        ASSERT_EQ(home.scan(), 0);
        EXPECT_EQ(home.ledger()[u"days"], reference.ledger()[u"days"]);
        const QStringList aside = QDir(home.ledgerFolder()).entryList({"ledger.damaged-*.json"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(home.read(home.ledgerFolder() + "/" + aside.first()), damaged);
        EXPECT_TRUE(home.backups().isEmpty());
        EXPECT_EQ(home.ledger()[u"rebuiltFrom"], QJsonValue(QString())); // no backup: the transcripts alone

        // The fresh ledger is the one the next passes go on with.
        home.write(".claude/projects/p/more.jsonl", claudeReply("msg_more", "2025-03-01T10:00:00.000Z", 1, 1000));
        ASSERT_EQ(home.scan(), 0);
        EXPECT_EQ(output(home.ledger(), "claude"), output(reference.ledger(), "claude") + 1000);
        EXPECT_EQ(QDir(home.ledgerFolder()).entryList({"ledger.damaged-*.json"}, QDir::Files), aside);
    }
}

TEST(LedgerWorkerMendsTest, OnlyTheFoldersTheWorkerCreatesAreMadePrivate)
{
    WorkerHome home;
    for (const mode_t mode : {mode_t(0755), mode_t(02775)}) {
        const QString folder = home.path() + "/shared-" + QString::number(mode, 8);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        ASSERT_EQ(home.run(QStringList{folder + "/ledger.json"}).status, 0);
        EXPECT_EQ(modeOf(folder), unsigned(mode));
        EXPECT_EQ(modeOf(folder + "/ledger.json"), 0600u);
    }
    ASSERT_EQ(home.run(QStringList{home.path() + "/new/deeper/ledger.json"}).status, 0);
    EXPECT_EQ(modeOf(home.path() + "/new"), 0700u);
    EXPECT_EQ(modeOf(home.path() + "/new/deeper"), 0700u);
}

TEST(LedgerWorkerMendsTest, ADamagedLedgerIsRebuiltFromItsNewestReadableBackupAndTheTranscriptsAfterIt)
{
    WorkerHome home;
    const QString kept = ".claude/projects/p/kept.jsonl";
    home.write(".claude/projects/p/gone.jsonl", claudeReply("msg_gone", "2025-03-01T09:00:00.000Z", 1, 1000));
    home.write(kept, claudeReply("msg_1", "2025-03-01T10:00:00.000Z", 1, 1));
    // Three passes, each after the kept transcript grew: two backups, the newer holding more.
    for (int pass = 0; pass < 3; ++pass) {
        if (pass)
            home.write(kept, claudeReply("msg_" + QByteArray::number(pass + 1), "2025-03-01T10:00:00.000Z", 1, 10 * pass), true);
        ASSERT_EQ(home.scan(), 0);
    }
    const QJsonDocument whole = home.ledger();
    ASSERT_EQ(output(whole, "claude"), 1031);
    QStringList backups = home.backups();
    ASSERT_EQ(backups.size(), 2);

    // The transcript that only the backups still count is deleted; the newest backup is
    // damaged too, and the ledger itself.
    ASSERT_TRUE(QFile::remove(home.path() + "/.claude/projects/p/gone.jsonl"));
    // The newer backup is the one that counted the second reply.
    const auto counted = [&](const QString& name) {
        return output(QJsonDocument::fromJson(home.read(home.ledgerFolder() + "/Backups/" + name)), "claude");
    };
    std::sort(backups.begin(), backups.end(), [&](const QString& a, const QString& b) { return counted(a) < counted(b); });
    ASSERT_EQ(counted(backups.first()), 1001);
    ASSERT_EQ(counted(backups.last()), 1011);
    const QString newest = home.ledgerFolder() + "/Backups/" + backups.last();
    const QString older = backups.first();
    home.write(newest.mid(home.path().size() + 1), "{\"version\":2,");
    home.write("data/Ledger/ledger.json", "{\"version\":3,\"days\":{\"cl");

    ASSERT_EQ(home.scan(), 0);
    const QJsonDocument rebuilt = home.ledger();
    // The older backup counted the first two replies; the third was read again from the kept
    // transcript after its cursor, and nothing was counted twice.
    EXPECT_EQ(rebuilt[u"days"], whole[u"days"]);
    EXPECT_EQ(rebuilt[u"seen"].toArray().size(), 4);
    EXPECT_EQ(rebuilt[u"rebuiltFrom"].toString(), older);
    EXPECT_EQ(QDir(home.ledgerFolder()).entryList({"ledger.damaged-*.json"}, QDir::Files).size(), 1);

    // The next passes go on from it, and say nothing more about it.
    for (int pass = 0; pass < 3; ++pass) {
        home.write(kept, claudeReply("msg_more" + QByteArray::number(pass), "2025-03-01T11:00:00.000Z", 1, 100), true);
        ASSERT_EQ(home.scan(), 0);
        const QJsonDocument next = home.ledger();
        EXPECT_EQ(output(next, "claude"), 1031 + 100 * (pass + 1));
        EXPECT_FALSE(next.object().contains("rebuiltFrom"));
    }
}

TEST(LedgerWorkerMendsTest, AnUnreadableTranscriptFailsThePassWith74AfterTheOthersAreSaved)
{
    WorkerHome home;
    home.write(".claude/projects/p/a.jsonl", claudeReply("msg_a", "2025-03-01T10:00:00.000Z", 1, 10));
    const QString locked = home.write(".claude/projects/p/locked.jsonl", claudeReply("msg_l", "2025-03-01T10:00:00.000Z", 1, 1000));
    home.makeUnreadable(locked);

    // Every pass says so while it stays unreadable; what the other files add is kept.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        home.write(".claude/projects/p/a.jsonl", claudeReply("msg_a" + QByteArray::number(pass), "2025-03-01T10:00:00.000Z", 1, 1), true);
        ASSERT_EQ(home.scan(), 74);
        const QJsonDocument ledger = home.ledger();
        EXPECT_EQ(output(ledger, "claude"), 11 + pass);
        EXPECT_EQ(ledger[u"unreadable"].toArray(), QJsonArray{locked});
        EXPECT_FALSE(ledger[u"cursors"].toObject().contains(locked));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0644), 0);
    ASSERT_EQ(home.scan(), 0);
    const QJsonDocument ledger = home.ledger();
    EXPECT_EQ(output(ledger, "claude"), 1012);
    EXPECT_FALSE(ledger.object().contains("unreadable"));
}

TEST(LedgerWorkerMendsTest, TemporaryFilesOfAKilledWorkerAreRemovedByTheNextPass)
{
    WorkerHome home;
    home.write(".claude/projects/p/a.jsonl", claudeReply("msg_a", "2025-03-01T10:00:00.000Z", 1, 10));
    ASSERT_EQ(home.scan(), 0);
    const QStringList stale = {"ledger.json.tmp-Ab12Cd", "ledger.json.listing.tmp-Xy34Zw"};
    for (const QString& name : stale)
        home.write("data/Ledger/" + name, "partial");
    home.write("data/Ledger/notes.tmp", "not ours");

    // Also when the pass finds nothing new.
    ASSERT_EQ(home.scan(), 0);
    for (const QString& name : stale)
        EXPECT_FALSE(QFileInfo::exists(home.ledgerFolder() + "/" + name)) << qPrintable(name);
    EXPECT_TRUE(QFileInfo::exists(home.ledgerFolder() + "/notes.tmp"));
    EXPECT_EQ(output(home.ledger(), "claude"), 10);
}
