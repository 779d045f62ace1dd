// The worker run as users run it: the real executable over a home folder of transcripts.
#include "WorkerHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString claudeFile = QStringLiteral("/.claude/projects/-work-app/11111111-aaaa.jsonl");
const QString codexFile = QStringLiteral("/.codex/sessions/2025/03/01/rollout-2025-03-01T10-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b.jsonl");

void copyAllFixtures(const WorkerHome& home)
{
    home.copyFixture("home/claude", ".claude");
    home.copyFixture("home/claude-work", ".claude-work");
    home.copyFixture("home/codex", ".codex");
}

QJsonObject day(const QJsonDocument& ledger, const QString& provider, const QString& key)
{
    return ledger[u"days"][provider][key].toObject();
}

} // namespace

TEST(LedgerWorkerTest, ScansRealTranscriptsIntoTheExactLedger)
{
    WorkerHome home;
    copyAllFixtures(home);
    ASSERT_EQ(home.scan(), 0);

    // The last Claude line has no line feed yet: its bytes stay for the next pass.
    const QByteArray claude = home.read(home.path() + claudeFile);
    const qsizetype claudeOffset = claude.lastIndexOf('\n') + 1;
    const QJsonDocument expected = expectedLedger("expected-ledger.json",
        {{"$HOME", home.path().toUtf8()}, {"\"$OFFSET_CLAUDE\"", QByteArray::number(claudeOffset)}});
    // Which file each cursor is in differs from run to run (device, inode, time of change): it
    // is checked against the file itself.
    QJsonObject ledger = home.ledger().object();
    QJsonObject cursors = ledger[u"cursors"].toObject();
    for (auto it = cursors.begin(); it != cursors.end(); ++it) {
        QJsonObject cursor = it.value().toObject();
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(it.key()).constData(), &st), 0) << qPrintable(it.key());
        EXPECT_EQ(cursor[u"file"][u"inode"].toInteger(), qint64(st.st_ino)) << qPrintable(it.key());
        EXPECT_EQ(cursor[u"file"][u"changed"].toInteger(), qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec);
        EXPECT_TRUE(cursor[u"file"].toObject().contains(u"head") && cursor[u"file"].toObject().contains(u"tail"));
        cursor.remove(u"file");
        it.value() = cursor;
    }
    ledger[u"cursors"] = cursors;
    EXPECT_EQ(QJsonDocument(ledger), expected) << home.read(home.ledgerPath()).constData();

    EXPECT_EQ(modeOf(home.ledgerFolder()), 0700u);
    EXPECT_EQ(modeOf(home.ledgerPath()), 0600u);
    EXPECT_EQ(modeOf(home.ledgerPath() + ".lock"), 0600u);
    EXPECT_TRUE(home.backups().isEmpty());

    // Once the line is complete it is read whole, once.
    home.write(claudeFile.mid(1), "\n", true);
    ASSERT_EQ(home.scan(), 0);
    const QJsonDocument after = home.ledger();
    const QJsonObject totals = day(after, "claude", "2025-03-01")[u"totals"].toObject();
    EXPECT_EQ(totals[u"output"].toInteger(), 622 + 9);
    EXPECT_EQ(totals[u"replies"].toInteger(), 4);
    EXPECT_EQ(after[u"cursors"][home.path() + claudeFile][u"offset"].toInteger(), claude.size() + 1);
    EXPECT_EQ(home.backups().size(), 1);
    EXPECT_EQ(modeOf(home.ledgerFolder() + "/Backups/" + home.backups().first()), 0600u);

    // Passes that find nothing new keep the file's bytes and make no backup.
    const QByteArray bytes = home.read(home.ledgerPath());
    ASSERT_EQ(home.scan(), 0);
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(home.read(home.ledgerPath()), bytes);
    EXPECT_EQ(home.backups().size(), 1);
}

TEST(LedgerWorkerTest, DayKeysFollowTheLocalTimeZone)
{
    WorkerHome utc;
    copyAllFixtures(utc);
    ASSERT_EQ(utc.scan("UTC"), 0);
    EXPECT_EQ(utc.ledger()[u"days"][u"claude"].toObject().keys(), QStringList{"2025-03-01"});

    // 23:30 UTC is 08:30 the next morning nine hours east.
    WorkerHome tokyo;
    copyAllFixtures(tokyo);
    ASSERT_EQ(tokyo.scan("JST-9"), 0);
    const QJsonDocument ledger = tokyo.ledger();
    EXPECT_EQ(ledger[u"days"][u"claude"].toObject().keys(), (QStringList{"2025-03-01", "2025-03-02"}));
    EXPECT_EQ(day(ledger, "claude", "2025-03-02")[u"totals"][u"output"].toInteger(), 500);
    EXPECT_EQ(day(ledger, "claude", "2025-03-01")[u"totals"][u"output"].toInteger(), 122);
}

TEST(LedgerWorkerTest, FailuresLeaveTheLedgerUntouched)
{
    const struct {
        const char* name;
        QByteArray ledger;
        int status;
    } cases[] = {
        {"newer version", R"({"version":4,"days":"from the future"})", 78},
        {"negative count", R"({"version":2,"days":{"claude":{"2025-01-01":{"totals":{"input":-1}}}},"cursors":{},"seen":[]})", 66},
        {"counts above the ceiling", R"({"version":2,"days":{"claude":{"2025-01-01":{"totals":{"input":1000000000000001}}}},"cursors":{},"seen":[]})", 66},
    };
    // A file that does not decode at all is kept aside instead (LedgerWorkerMends).
    for (const auto& c : cases) {
        WorkerHome home;
        copyAllFixtures(home);
        home.write("data/Ledger/ledger.json", c.ledger);
        EXPECT_EQ(home.scan(), c.status) << c.name;
        EXPECT_EQ(home.read(home.ledgerPath()), c.ledger) << c.name;
        EXPECT_TRUE(home.backups().isEmpty()) << c.name;
    }
}

TEST(LedgerWorkerTest, LeftoversOfAKilledWriteAreCleared)
{
    WorkerHome home;
    copyAllFixtures(home);
    home.write("data/Ledger/ledger.json.tmp-AbC123", "half a ledger");
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(QDir(home.ledgerFolder()).entryList(QDir::Files), (QStringList{"ledger.json", "ledger.json.lock"}));
}

TEST(LedgerWorkerTest, AnotherScanHoldingTheLockGivesBusy)
{
    WorkerHome home;
    copyAllFixtures(home);
    ASSERT_TRUE(QDir().mkpath(home.ledgerFolder()));
    const int fd = ::open(QFile::encodeName(home.ledgerPath() + ".lock").constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(home.scan(), 75);
    EXPECT_FALSE(QFileInfo::exists(home.ledgerPath()));
    ::close(fd);
    EXPECT_EQ(home.scan(), 0);
    EXPECT_TRUE(QFileInfo::exists(home.ledgerPath()));
}

TEST(LedgerWorkerTest, LedgerPathArguments)
{
    WorkerHome home;
    copyAllFixtures(home);
    // A relative path is refused: it would depend on where the worker was started.
    EXPECT_EQ(home.run(QStringList{"Ledger/ledger.json"}).status, 1);
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/Ledger"));

    // Without a path the ledger lives in our data folder.
    EXPECT_EQ(home.run(QStringList{}).status, 0);
    const QString standard = home.path() + "/data-home/com.orvale.tallyvane/Ledger/ledger.json";
    EXPECT_EQ(QJsonDocument::fromJson(home.read(standard))[u"seen"].toArray().size(), 5);
}

TEST(LedgerWorkerTest, LinesAtAndOverSixteenMebibytes)
{
    // The usage sits 300 KB into the line: a line shortened to its first and last 256 KiB
    // no longer has it, while a line of exactly 16 MiB reaches the reader whole.
    const auto longLine = [](const QByteArray& id, qsizetype length) -> QByteArray {
        QByteArray head = R"({"type":"assistant","pad":")" + QByteArray(300'000, 'x') + R"(","message":{"id":")" + id
                          + R"(","model":"claude-opus-4-5","usage":{"input_tokens":1,"output_tokens":1}},"more":")";
        const QByteArray tail = R"(","timestamp":"2025-03-01T10:00:00.000Z"})";
        return head + QByteArray(length - head.size() - tail.size(), 'y') + tail + '\n';
    };
    WorkerHome home;
    const QByteArray exact = longLine("msg_exact", 16'777'216);
    const QByteArray over = longLine("msg_over", 16'777'217);
    ASSERT_EQ(exact.size(), 16'777'217);
    home.write(".claude/projects/p/long.jsonl", exact + over + claudeReply("msg_after", "2025-03-01T11:00:00.000Z", 1, 10));
    ASSERT_EQ(home.scan(), 0);
    const QJsonDocument ledger = home.ledger();
    EXPECT_EQ(ledger[u"seen"].toArray(), (QJsonArray{"msg_exact", "msg_after"}));
    EXPECT_EQ(day(ledger, "claude", "2025-03-01")[u"totals"][u"output"].toInteger(), 11);
    EXPECT_EQ(ledger[u"cursors"][home.path() + "/.claude/projects/p/long.jsonl"][u"offset"].toInteger(),
              QFileInfo(home.path() + "/.claude/projects/p/long.jsonl").size());
}

TEST(LedgerWorkerTest, MigratesAVersionOneLedgerOnce)
{
    WorkerHome home;
    copyAllFixtures(home);
    const QByteArray v1 = R"({"version":1,"days":{"claude":{"2025-03-01":{"totals":{"output":1}},"2024-12-31":{"totals":{"output":77},"outputByModel":{"claude-opus-4":77},"conversations":["claude:old"]}},"codex":{"2024-01-01":{"totals":{"input":5}}}},"cursors":{"/gone.jsonl":{"offset":9}},"seen":["msg_old"]})";
    home.write("data/Ledger/ledger.json", v1);
    ASSERT_EQ(home.scan(), 0);

    const QString copy = home.ledgerFolder() + "/ledger.v1.json";
    EXPECT_EQ(home.read(copy), v1);
    EXPECT_EQ(modeOf(copy), 0600u);
    const QJsonDocument ledger = home.ledger();
    EXPECT_EQ(ledger[u"version"].toInt(), 3);
    // The rescan's day wins; days it did not produce are kept; old cursors and seen ids go.
    EXPECT_EQ(day(ledger, "claude", "2025-03-01")[u"totals"][u"output"].toInteger(), 622);
    EXPECT_EQ(day(ledger, "claude", "2024-12-31")[u"totals"][u"output"].toInteger(), 77);
    EXPECT_EQ(day(ledger, "claude", "2024-12-31")[u"byModel"].toObject(), QJsonObject());
    EXPECT_EQ(day(ledger, "codex", "2024-01-01")[u"totals"][u"input"].toInteger(), 5);
    EXPECT_FALSE(ledger[u"cursors"].toObject().contains("/gone.jsonl"));
    EXPECT_FALSE(ledger[u"seen"].toArray().contains("msg_old"));
    EXPECT_EQ(home.backups().size(), 1);

    // A later version-1 file is migrated again, but the first copy stays.
    home.write("data/Ledger/ledger.json", R"({"version":1,"days":{},"cursors":{},"seen":[]})");
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(home.read(copy), v1);
}

TEST(LedgerWorkerTest, KeepsTheTwentyNewestBackups)
{
    WorkerHome home;
    home.write("data/Ledger/Backups/notes.txt", "mine");
    home.write("data/Ledger/Backups/ledger-old.bak", "mine too");
    // Nineteen backups from earlier passes, older than anything the worker makes now.
    QStringList earlier;
    for (int i = 0; i < 19; ++i) {
        earlier << QStringLiteral("ledger-2024-01-01T00-00-%1Z-EARLIER.json").arg(i, 2, 10, QLatin1Char('0'));
        home.write("data/Ledger/Backups/" + earlier.last(), "{}");
    }
    const QString transcript = ".claude/projects/p/t.jsonl";
    for (int pass = 0; pass < 4; ++pass) {
        home.write(transcript, claudeReply("msg_" + QByteArray::number(pass), "2025-03-01T10:00:00.000Z", 1, 1), true);
        ASSERT_EQ(home.scan(), 0) << pass;
    }
    // Three passes replaced an existing ledger: 22 backups, pruned to the newest 20.
    const QStringList backups = home.backups();
    const QStringList kept = backups.filter(QRegularExpression("^ledger-.*\\.json$"));
    EXPECT_EQ(kept.size(), 20);
    EXPECT_FALSE(kept.contains(earlier.at(0)));
    EXPECT_FALSE(kept.contains(earlier.at(1)));
    EXPECT_TRUE(kept.contains(earlier.at(2)));
    EXPECT_TRUE(backups.contains("notes.txt"));
    EXPECT_TRUE(backups.contains("ledger-old.bak"));
    // The newest backup holds the ledger just before the last pass.
    QByteArray newest;
    QDateTime newestTime;
    for (const QString& name : kept) {
        const QFileInfo info(home.ledgerFolder() + "/Backups/" + name);
        if (!newestTime.isValid() || info.birthTime() > newestTime) {
            newestTime = info.birthTime();
            newest = home.read(info.absoluteFilePath());
        }
    }
    EXPECT_EQ(QJsonDocument::fromJson(newest)[u"seen"].toArray().size(), 3);
}
