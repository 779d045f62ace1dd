// Claude Code 2.1 writes one reply as several lines: the ledger counts each reply once, with
// what its last line shows.
#include "WorkerHome.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

struct Counts {
    qint64 input = 0;
    qint64 output = 0;
    qint64 cacheRead = 0;
    qint64 replies = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
};

void PrintTo(const Counts& c, std::ostream* os)
{
    *os << "{input " << c.input << ", output " << c.output << ", cacheRead " << c.cacheRead << ", replies " << c.replies << "}";
}

Counts day(const QJsonDocument& ledger, const QString& key)
{
    const QJsonValue totals = ledger[u"days"][u"claude"][key][u"totals"];
    return {totals[u"input"].toInteger(), totals[u"output"].toInteger(), totals[u"cacheRead"].toInteger(),
            totals[u"replies"].toInteger()};
}

// The lines of one reply, from..to (1-based, inclusive) of those its outputs describe.
QByteArray linesOf(const QByteArray& reply, int from, int to)
{
    const QList<QByteArray> lines = reply.split('\n');
    QByteArray part;
    for (int i = from; i <= to; ++i)
        part += lines[i - 1] + '\n';
    return part;
}

} // namespace

TEST(LedgerWorkerRepliesTest, AReplyOfSeveralLinesCountsWhatItsLastLineShowsOnceAcrossPassesAndFiles)
{
    // Recent, so that a pass that met the reply half written adds the rest later.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray stamp = now.toString(Qt::ISODateWithMs).toUtf8();
    const QString today = now.date().toString(Qt::ISODate);
    const QByteArray first = claudeReplyLines("msg_01A", stamp, {10, 10, 10, 299});
    const QByteArray second = claudeReplyLines("msg_01B", stamp, {7, 120});

    WorkerHome home;
    const QString file = ".claude/projects/p/s.jsonl";
    struct Round {
        const char* what;
        QString path;
        QByteArray appended;
        Counts expected;
    };
    const Round rounds[] = {
        {"the first reply half written", file, linesOf(first, 1, 2), {3, 10, 1000, 1}},
        {"the rest of it, the turn's end, the next reply begun", file,
         linesOf(first, 3, 4) + claudeTurnEnd(stamp) + linesOf(second, 1, 1), {6, 306, 2000, 2}},
        {"the next reply ends", file, linesOf(second, 2, 2) + claudeTurnEnd(stamp), {6, 419, 2000, 2}},
        {"a resumed session repeats both replies in a file of its own", ".claude/projects/p/resumed.jsonl",
         first + second + claudeTurnEnd(stamp), {6, 419, 2000, 2}},
        {"nothing new", QString(), QByteArray(), {6, 419, 2000, 2}},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        if (!round.path.isEmpty())
            home.write(round.path, round.appended, true);
        ASSERT_EQ(home.scan(), 0);
        const QJsonDocument ledger = home.ledger();
        EXPECT_EQ(day(ledger, today), round.expected);
        EXPECT_EQ(ledger[u"days"][u"claude"][today][u"outputByModel"][u"claude-opus-4-5"].toInteger(), round.expected.output);
        EXPECT_EQ(ledger[u"version"].toInteger(), 3);
    }
}

TEST(LedgerWorkerRepliesTest, OlderRepliesAreCountedWholeAndKeepNothingForLater)
{
    // Well before the last days: a transcript read whole in one pass.
    WorkerHome home;
    const QByteArray stamp = "2025-03-01T10:00:00.000Z";
    home.write(".claude/projects/p/s.jsonl",
               claudeReplyLines("msg_01A", stamp, {10, 10, 10, 299}) + claudeTurnEnd(stamp)
                   + claudeReplyLines("msg_01B", stamp, {4, 4, 51}) + claudeReplyLines("msg_01C", stamp, {33})
                   // A later line that shows more than output: every count is raised.
                   + claudeReplyLines("msg_01D", stamp, {5}, 3, 1000) + claudeReplyLines("msg_01D", stamp, {5, 60}, 4, 1500));
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(home.scan(), 0);
        const QJsonDocument ledger = home.ledger();
        EXPECT_EQ(day(ledger, "2025-03-01"), (Counts{13, 443, 4500, 4}));
        EXPECT_EQ(ledger[u"booked"].toObject(), QJsonObject());
        EXPECT_EQ(ledger[u"seen"].toArray().size(), 4);
    }
}

TEST(LedgerWorkerRepliesTest, AVersion2LedgerIsTakenOverAsItIsWithoutRecounting)
{
    WorkerHome home;
    const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
    const QString today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    const QByteArray reply = claudeReplyLines("msg_01A", stamp, {10, 10, 299});
    const QString path = home.write(".claude/projects/p/s.jsonl", linesOf(reply, 1, 1));
    // What the previous version made of the first line: the reply counted, its id seen.
    const QByteArray old = R"({"version":2,"days":{"claude":{")" + today.toUtf8()
        + R"(":{"totals":{"input":3,"output":10,"cacheWrite":0,"cacheRead":1000,"replies":1,"cacheWrite1h":0},"outputByModel":{"claude-opus-4-5":10},"conversations":["claude:s"],"byModel":{"claude-opus-4-5":{"input":3,"output":10,"cacheWrite":0,"cacheRead":1000,"replies":1,"cacheWrite1h":0}}}}},"cursors":{")"
        + path.toUtf8() + R"(":{"offset":)" + QByteArray::number(linesOf(reply, 1, 1).size()) + R"(}},"seen":["msg_01A"]})";
    home.write("data/Ledger/ledger.json", old);
    home.write(".claude/projects/p/s.jsonl", linesOf(reply, 2, 3) + claudeReplyLines("msg_01B", stamp, {5, 40}), true);

    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(home.scan(), 0);
        const QJsonDocument ledger = home.ledger();
        EXPECT_EQ(ledger[u"version"].toInteger(), 3);
        // msg_01A stays as the old ledger counted it; msg_01B is counted whole.
        EXPECT_EQ(day(ledger, today), (Counts{6, 50, 2000, 2}));
        EXPECT_EQ(ledger[u"booked"].toObject().keys(), QStringList{"msg_01B"});
    }
    EXPECT_EQ(home.backups().size(), 1);
}
