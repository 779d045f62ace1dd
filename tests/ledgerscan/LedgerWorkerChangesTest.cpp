// Transcripts changed under the ledger (emptied, cut, rewritten, replaced), folders the worker
// cannot read or use, a disk that is full: the ledger ends as a fresh scan of the files as they
// are, and what the worker cannot use is named.
#include "WorkerHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString rolloutName = QStringLiteral("rollout-2025-03-01T10-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b.jsonl");

QByteArray codexTurn(const QByteArray& timestamp)
{
    return R"({"timestamp":")" + timestamp + R"(","type":"turn_context","payload":{"cwd":"/w","model":"gpt-5.5"}})" "\n";
}

// A token count whose running total is `n` times a step.
QByteArray codexTokens(const QByteArray& timestamp, qint64 n)
{
    return R"({"timestamp":")" + timestamp + R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)"
        + QByteArray::number(1000 * n) + R"(,"cached_input_tokens":)" + QByteArray::number(400 * n) + R"(,"output_tokens":)"
        + QByteArray::number(70 * n) + R"(},"last_token_usage":{"input_tokens":1000,"cached_input_tokens":400,"output_tokens":70}}}})" "\n";
}

// A rollout with replies first...last (a turn context first), one a second.
QByteArray rollout(int first, int last)
{
    QByteArray bytes = first == 1 ? codexTurn("2025-03-01T10:00:00.000Z") : QByteArray();
    for (int n = first; n <= last; ++n)
        bytes += codexTokens("2025-03-01T10:00:" + QByteArray::number(10 + n) + ".000Z", n);
    return bytes;
}

// Claude Code replies first...last, ids of one length ("msg_<letter><two digits>").
QByteArray claudeReplies(char letter, int first, int last)
{
    QByteArray bytes;
    for (int n = first; n <= last; ++n) {
        const QByteArray id = "msg_" + QByteArray(1, letter) + QByteArray::number(n).rightJustified(2, '0');
        bytes += claudeReply(id, "2025-03-01T11:00:" + QByteArray::number(10 + n) + ".000Z", 1, 100 + n);
    }
    return bytes;
}

// The days a fresh scan of the home's files as they are gives (a new ledger beside the other).
QJsonValue freshDays(const WorkerHome& home, const QString& tz = QStringLiteral("UTC"))
{
    static int fresh = 0;
    const QString path = home.path() + "/fresh-" + QString::number(++fresh) + "/ledger.json";
    EXPECT_EQ(home.run(QStringList{path}, tz).status, 0);
    return QJsonDocument::fromJson(home.read(path))[u"days"];
}

qint64 outputOf(const QJsonDocument& ledger, const QString& provider, const QString& key = QStringLiteral("2025-03-01"))
{
    return ledger[u"days"][provider][key][u"totals"][u"output"].toInteger();
}

// Writes bytes to a new file that is then renamed over the path, as a restore tool does.
void replaceByRename(const QString& path, const QByteArray& bytes)
{
    QFile file(path + ".restoring");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()), 0);
}

ino_t inodeAt(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QStringList unreadable(const QJsonDocument& ledger)
{
    QStringList paths;
    for (const QJsonValue& path : ledger[u"unreadable"].toArray())
        paths.append(path.toString());
    return paths;
}

} // namespace

TEST(LedgerWorkerChangesTest, TranscriptsEmptiedCutRewrittenAndRestoredEndAsAFreshScan)
{
    WorkerHome home;
    const QString claude = home.write(".claude/projects/p/s.jsonl", claudeReplies('A', 1, 5));
    const QString codex = home.write(".codex/sessions/2025/03/01/" + rolloutName, rollout(1, 5));
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(home.ledger()[u"days"], freshDays(home));
    ASSERT_EQ(outputOf(home.ledger(), "codex"), 5 * 70);

    // Emptied, then written again with more.
    home.write(".claude/projects/p/s.jsonl", {});
    home.write(".codex/sessions/2025/03/01/" + rolloutName, {});
    ASSERT_EQ(home.scan(), 0);
    home.write(".claude/projects/p/s.jsonl", claudeReplies('A', 1, 7));
    home.write(".codex/sessions/2025/03/01/" + rolloutName, rollout(1, 7));
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(home.ledger()[u"days"], freshDays(home)) << "emptied and written again";
    EXPECT_EQ(outputOf(home.ledger(), "codex"), 7 * 70);

    // Cut in the middle of a line (a restore caught half way), then whole and grown.
    const QByteArray claudeWhole = claudeReplies('A', 1, 9);
    const QByteArray codexWhole = rollout(1, 9);
    home.write(".claude/projects/p/s.jsonl", claudeWhole.left(claudeWhole.size() / 3));
    home.write(".codex/sessions/2025/03/01/" + rolloutName, codexWhole.left(codexWhole.size() / 3));
    ASSERT_EQ(home.scan(), 0);
    home.write(".claude/projects/p/s.jsonl", claudeWhole);
    home.write(".codex/sessions/2025/03/01/" + rolloutName, codexWhole);
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(home.ledger()[u"days"], freshDays(home)) << "cut, then restored";
    EXPECT_EQ(outputOf(home.ledger(), "codex"), 9 * 70);

    // Rewritten in place to the very same size: the transcript holds other replies whose lines
    // have the lengths of the old ones (the old ones kept in another file); the rollout holds
    // the same bytes again.
    home.write(".claude/projects/p/s-before.jsonl", claudeWhole);
    const QByteArray other = claudeReplies('B', 1, 9);
    ASSERT_EQ(other.size(), claudeWhole.size());
    home.write(".claude/projects/p/s.jsonl", other);
    home.write(".codex/sessions/2025/03/01/" + rolloutName, codexWhole);
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(home.ledger()[u"days"], freshDays(home)) << "rewritten at the same size";
    EXPECT_EQ(home.ledger()[u"seen"].toArray().size(), 18);

    // Replaced through a new file renamed over each (a sync or restore tool), with more.
    replaceByRename(claude, other + claudeReplies('B', 10, 12));
    replaceByRename(codex, rollout(1, 12));
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(home.ledger()[u"days"], freshDays(home)) << "replaced by a rename";
    EXPECT_EQ(outputOf(home.ledger(), "codex"), 12 * 70);

    // And a pass that finds nothing new changes nothing.
    const QByteArray before = home.read(home.ledgerPath());
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(home.read(home.ledgerPath()), before);
}

TEST(LedgerWorkerChangesTest, AReplyRunningPastMidnightStaysOnTheDayItBegan)
{
    // Claude Code 2.1 writes a reply as several lines with its id, the output growing; this one
    // begins at 23:59:58 and ends at 00:00:03 local time, and a pass falls between its lines.
    const QString tz = QStringLiteral("America/New_York");
    const QTimeZone zone(tz.toUtf8());
    const QDate yesterday = QDateTime::currentDateTimeUtc().toTimeZone(zone).date().addDays(-1);
    const auto at = [&](QDate day, QTime time) {
        return QDateTime(day, time, zone).toUTC().toString(Qt::ISODateWithMs).toUtf8();
    };
    const QString first = yesterday.toString(Qt::ISODate);
    const QString second = yesterday.addDays(1).toString(Qt::ISODate);
    WorkerHome home;
    const QString file = ".claude/projects/p/s.jsonl";

    home.write(file, claudeReply("msg_night", at(yesterday, QTime(23, 59, 58)), 3, 10));
    ASSERT_EQ(home.scan(tz), 0);
    EXPECT_EQ(home.ledger()[u"days"], freshDays(home, tz));
    EXPECT_EQ(outputOf(home.ledger(), "claude", first), 10);

    home.write(file, claudeReply("msg_night", at(yesterday.addDays(1), QTime(0, 0, 3)), 3, 500), true);
    ASSERT_EQ(home.scan(tz), 0);
    EXPECT_EQ(home.ledger()[u"days"], freshDays(home, tz));
    EXPECT_EQ(outputOf(home.ledger(), "claude", first), 500);
    EXPECT_EQ(home.ledger()[u"days"][u"claude"][first][u"totals"][u"replies"].toInteger(), 1);
    EXPECT_FALSE(home.ledger()[u"days"][u"claude"].toObject().contains(second));

    home.write(file, claudeReply("msg_morning", at(yesterday.addDays(1), QTime(0, 0, 9)), 3, 7), true);
    ASSERT_EQ(home.scan(tz), 0);
    EXPECT_EQ(home.ledger()[u"days"], freshDays(home, tz));
    EXPECT_EQ(outputOf(home.ledger(), "claude", first), 500);
    EXPECT_EQ(outputOf(home.ledger(), "claude", second), 7);
}

TEST(LedgerWorkerChangesTest, AFolderThatCannotBeReadIsNamedAndNoPassEndsWellOverIt)
{
    // As root the worker runs as nobody from the moment the folder is made unreadable (root
    // itself reads any folder whatever its mode), so the folder really cannot be opened.
    WorkerHome home;
    home.write(".claude/projects/p/a.jsonl", claudeReplies('A', 1, 2));
    home.write(".claude/projects/q/b.jsonl", claudeReplies('B', 1, 3));
    const QString hidden = home.path() + "/.claude/projects/q";
    home.makeUnreadable(hidden);
    for (int pass = 0; pass < 3; ++pass) {
        home.write(".claude/projects/p/a.jsonl", claudeReplies('A', 3 + pass, 3 + pass), true);
        ASSERT_EQ(home.scan(), 74) << pass;
        const QJsonDocument ledger = home.ledger();
        EXPECT_EQ(unreadable(ledger), QStringList{hidden}) << pass;
        EXPECT_EQ(ledger[u"seen"].toArray().size(), 3 + pass) << "the readable folder's replies are saved";
    }
    ASSERT_EQ(::chmod(QFile::encodeName(hidden).constData(), 0755), 0);
    ASSERT_EQ(home.scan(), 0);
    EXPECT_TRUE(unreadable(home.ledger()).isEmpty());
    EXPECT_EQ(home.ledger()[u"days"], freshDays(home));
    EXPECT_EQ(home.ledger()[u"seen"].toArray().size(), 8);
}

TEST(LedgerWorkerChangesTest, ATranscriptRootThatIsNoFolderIsNamed)
{
    WorkerHome home;
    home.write(".codex/sessions/2025/03/01/" + rolloutName, rollout(1, 3));
    const QString projects = home.write(".claude/projects", "not a folder");
    for (int pass = 0; pass < 3; ++pass) {
        home.write(".codex/sessions/2025/03/01/" + rolloutName, rollout(4 + pass, 4 + pass), true);
        ASSERT_EQ(home.scan(), 74) << pass;
        EXPECT_EQ(unreadable(home.ledger()), QStringList{projects});
        EXPECT_EQ(outputOf(home.ledger(), "codex"), (4 + pass) * 70);
    }
    ASSERT_TRUE(QFile::remove(projects));
    home.write(".claude/projects/p/a.jsonl", claudeReplies('A', 1, 2));
    ASSERT_EQ(home.scan(), 0);
    EXPECT_TRUE(unreadable(home.ledger()).isEmpty());
    EXPECT_EQ(home.ledger()[u"days"], freshDays(home));
}

TEST(LedgerWorkerChangesTest, AFileWhereAToolsFolderWouldBeHoldsNoTranscripts)
{
    // "~/.codex" a file: there is no "~/.codex/sessions" to read, as when Codex is not installed.
    WorkerHome home;
    home.write(".codex", "not Codex");
    for (int pass = 0; pass < 3; ++pass) {
        home.write(".claude/projects/p/a.jsonl", claudeReplies('A', pass + 1, pass + 1), true);
        ASSERT_EQ(home.scan(), 0) << pass;
        EXPECT_TRUE(unreadable(home.ledger()).isEmpty());
        EXPECT_EQ(home.ledger()[u"seen"].toArray().size(), pass + 1);
    }
}

TEST(LedgerWorkerChangesTest, ABackupsFolderThatIsAFileOrALinkIsNamedAndTheLedgerGoesOn)
{
    for (const bool link : {false, true}) {
        WorkerHome home;
        home.write(".claude/projects/p/a.jsonl", claudeReplies('A', 1, 1));
        ASSERT_EQ(home.scan(), 0);
        const QString backups = home.ledgerFolder() + "/Backups";
        const QString elsewhere = home.path() + "/elsewhere";
        if (link) {
            ASSERT_TRUE(QDir().mkpath(elsewhere));
            ASSERT_TRUE(QFile::link(elsewhere, backups));
        } else {
            home.write("data/Ledger/Backups", "a file");
        }
        for (int pass = 0; pass < 3; ++pass) {
            home.write(".claude/projects/p/a.jsonl", claudeReplies('A', 2 + pass, 2 + pass), true);
            ASSERT_EQ(home.scan(), 74) << link << pass;
            EXPECT_EQ(unreadable(home.ledger()), QStringList{backups});
            EXPECT_EQ(home.ledger()[u"seen"].toArray().size(), 2 + pass) << "the ledger still grows";
        }
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        if (!link) {
            EXPECT_EQ(home.read(backups), "a file");
        }

        ASSERT_TRUE(QFile::remove(backups));
        home.write(".claude/projects/p/a.jsonl", claudeReplies('A', 5, 5), true);
        ASSERT_EQ(home.scan(), 0);
        EXPECT_TRUE(unreadable(home.ledger()).isEmpty());
        EXPECT_EQ(home.backups().size(), 1);
        EXPECT_EQ(home.ledger()[u"days"], freshDays(home));
    }
}

namespace {

// The ledger folder on a small file system of its own, filled up (as root: a tmpfs), or, where
// none can be mounted, with the worker's files limited to the size they have now.
class FullDisk {
public:
    explicit FullDisk(WorkerHome& home) : m_home(home), m_folder(home.ledgerFolder())
    {
        m_mounted = ::geteuid() == 0 && QDir().mkpath(m_folder)
            && ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", 0, "size=512k,mode=0700") == 0;
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    void fill()
    {
        if (!m_mounted) {
            m_home.setFileSizeLimit(QFileInfo(m_home.ledgerPath()).size() + 64);
            return;
        }
        QFile filler(m_folder + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    void free()
    {
        if (m_mounted)
            ASSERT_TRUE(QFile::remove(m_folder + "/filler"));
        else
            m_home.setFileSizeLimit(0);
    }

private:
    WorkerHome& m_home;
    QString m_folder;
    bool m_mounted = false;
};

} // namespace

TEST(LedgerWorkerChangesTest, PassesThatFailOnAFullDiskAddNoBackups)
{
    WorkerHome home;
    FullDisk disk(home);
    home.write(".claude/projects/p/a.jsonl", claudeReplies('A', 1, 1));
    ASSERT_EQ(home.scan(), 0);
    home.write(".claude/projects/p/a.jsonl", claudeReplies('A', 2, 2), true);
    ASSERT_EQ(home.scan(), 0);
    ASSERT_EQ(home.backups().size(), 1);
    const QByteArray saved = home.read(home.ledgerPath());

    disk.fill();
    for (int pass = 0; pass < 4; ++pass) {
        home.write(".claude/projects/p/a.jsonl", claudeReplies('C', 10 * pass, 10 * pass + 9), true);
        ASSERT_EQ(home.scan(), 1) << pass;
        EXPECT_EQ(home.read(home.ledgerPath()), saved) << pass;
        EXPECT_EQ(home.backups().size(), 1) << pass;
    }
    disk.free();
    ASSERT_EQ(home.scan(), 0);
    EXPECT_EQ(home.ledger()[u"days"], freshDays(home));
    // Two backups, each a version of its own: neither is the live ledger's inode.
    const QStringList backups = home.backups();
    ASSERT_EQ(backups.size(), 2);
    for (const QString& backup : backups)
        EXPECT_NE(inodeAt(home.ledgerFolder() + "/Backups/" + backup), inodeAt(home.ledgerPath())) << qPrintable(backup);
}

TEST(LedgerWorkerChangesTest, SpacedJsonLinesCountAsCompactOnes)
{
    // What a JSON library writes by default: a space after every colon and comma.
    const auto spaced = [](QByteArray lines) { return lines.replace("\":", "\": ").replace(",\"", ", \""); };
    WorkerHome compact;
    WorkerHome spacedHome;
    for (int round = 0; round < 3; ++round) {
        const QByteArray claude = claudeReplies('A', 3 * round + 1, 3 * round + 3);
        const QByteArray codex = rollout(3 * round + 1, 3 * round + 3);
        compact.write(".claude/projects/p/a.jsonl", claude, true);
        compact.write(".codex/sessions/2025/03/01/" + rolloutName, codex, true);
        // One line spaced only around its time stamp, the others throughout.
        QByteArray claudeSpaced = spaced(claude);
        const qsizetype firstEnd = claude.indexOf('\n') + 1;
        claudeSpaced.replace(0, claudeSpaced.indexOf('\n') + 1,
                             QByteArray(claude.left(firstEnd)).replace("\"timestamp\":\"", "\"timestamp\": \""));
        spacedHome.write(".claude/projects/p/a.jsonl", claudeSpaced, true);
        spacedHome.write(".codex/sessions/2025/03/01/" + rolloutName, spaced(codex), true);
        ASSERT_EQ(compact.scan(), 0);
        ASSERT_EQ(spacedHome.scan(), 0);
        EXPECT_EQ(outputOf(spacedHome.ledger(), "codex"), (3 * round + 3) * 70) << round;
        EXPECT_EQ(spacedHome.ledger()[u"days"], compact.ledger()[u"days"]) << round;
        EXPECT_EQ(spacedHome.ledger()[u"seen"], compact.ledger()[u"seen"]) << round;
    }
}
