#include "ledgerscan/LedgerBytes.h"
#include "ledgerscan/LedgerLineReader.h"
#include "ledgerscan/LedgerRecorder.h"
#include "ledgerscan/LedgerScanner.h"
#include "ledgerscan/LedgerTranscriptReader.h"
#include "platform/Clock.h"
#include "platform/testing/ManualClock.h"
#include "ledgerscan/LedgerPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <simdjson.h>

#include <functional>

#include <sys/stat.h>
#include <time.h>

using LedgerBytes::Needle;

namespace {

// Dates the ledger's backups.
const platform::ManualClock backupClock;

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

QByteArray reply(const QByteArray& id, qint64 output)
{
    return R"({"message":{"id":")" + id + R"(","model":"claude-opus-4-5","usage":{"input_tokens":1,"output_tokens":)"
           + QByteArray::number(output) + R"(}},"type":"assistant","timestamp":"2025-03-01T10:00:00Z"})" "\n";
}

// A line reader and a recorder together: each line goes straight into the ledger, as the
// merge of a file that held only that line.
// A ledger's bytes as written without the marks of which file each cursor is in: the files of
// two runs are two files, however alike.
QByteArray withoutFileMarks(const QByteArray& bytes)
{
    LedgerData ledger = LedgerData::load(bytes);
    for (LedgerData::Cursor& cursor : ledger.cursors) {
        EXPECT_TRUE(cursor.file || cursor.offset == 0);
        cursor.file.reset();
    }
    return ledger.encode();
}

struct LineScanner {
    LedgerLineReader lines;
    LedgerRecorder recorder;
    const std::optional<LedgerScanFailure>& failure = recorder.failure;

    void scanClaudeLine(std::string_view line, const QString& file, const QString& providerID, LedgerData& ledger)
    {
        LedgerFileScan scan;
        scan.outcome = LedgerFileScan::Outcome::read;
        lines.readClaudeLine(line, file, scan);
        recorder.merge(scan, file, providerID, ledger);
    }
    void scanCodexLine(std::string_view line, const QString& file, const QString& providerID,
                       LedgerData::Cursor& cursor, LedgerData& ledger)
    {
        LedgerFileScan scan;
        scan.outcome = LedgerFileScan::Outcome::read;
        lines.readCodexLine(line, file, cursor, scan);
        lines.endFile(scan);
        scan.cursor = cursor;
        recorder.merge(scan, file, providerID, ledger);
    }
    void scanFile(const QString& path, const QString& providerID, LedgerSourceKind kind, LedgerData& ledger)
    {
        LedgerTranscriptReader reader;
        recorder.merge(reader.readFile(path, kind, ledger.cursors.value(path)), path, providerID, ledger);
    }
};

} // namespace

TEST(LedgerBytesTest, NeedleSearchFindsFirstAndLastAtEveryAlignment)
{
    const Needle needle(R"("type":"assistant")");
    for (int pad = 0; pad < 140; ++pad) {
        const std::string line = std::string(std::size_t(pad), 'x') + R"("type":"assistant")" + std::string(std::size_t(pad % 7), 'y')
                                 + R"("type":"assistant")" + "z";
        const std::size_t second = std::size_t(pad) + 18 + std::size_t(pad % 7);
        EXPECT_EQ(needle.findFirst(line), std::size_t(pad)) << pad;
        EXPECT_EQ(needle.findLast(line), second) << pad;
    }
    EXPECT_EQ(needle.findFirst(R"("type":"assistan")"), std::string_view::npos);
    EXPECT_EQ(needle.findLast(R"(\"type\":\"assistant\")"), std::string_view::npos);
}

TEST(LedgerBytesTest, ObjectAfterUsesTheLastNeedleAndSkipsBracesInStrings)
{
    const Needle usage(R"("usage":{)");
    const std::string line = R"({"a":{"usage":{"x":1}},"usage":{"s":"}{\"}","n":{"m":2}},"tail":1})";
    EXPECT_EQ(LedgerBytes::objectAfter(usage, line), std::optional<std::string_view>(R"({"s":"}{\"}","n":{"m":2}})"));
    EXPECT_EQ(LedgerBytes::objectAfter(usage, R"({"usage":{"a":{"b":1})"), std::nullopt);
    EXPECT_EQ(LedgerBytes::objectAfter(usage, R"({"other":1})"), std::nullopt);
}

TEST(LedgerBytesTest, StringAfterTakesRawBytesUpToTheNextQuote)
{
    const Needle model(R"("model":")");
    EXPECT_EQ(LedgerBytes::stringAfter(model, R"({"model":"a","model":"b"})"), std::optional<std::string_view>("a"));
    EXPECT_EQ(LedgerBytes::stringAfter(model, R"({"model":"a","model":"b"})", true), std::optional<std::string_view>("b"));
    EXPECT_EQ(LedgerBytes::stringAfter(model, R"({"model":"","x":1})"), std::optional<std::string_view>(""));
    EXPECT_EQ(LedgerBytes::stringAfter(model, R"({"model":"a\"b"})"), std::optional<std::string_view>("a\\"));
    EXPECT_EQ(LedgerBytes::stringAfter(model, R"({"model":"open)"), std::nullopt);
    EXPECT_EQ(LedgerBytes::text("\xff" "a"), QStringLiteral("\ufffd" "a"));
}

TEST(LedgerBytesTest, CompactionRecords)
{
    const struct { const char* probe; bool compacted; } cases[] = {
        {R"({"timestamp":"2025-01-01T00:00:00Z","type":"compacted","payload":{}})", true},
        {R"(  { "timestamp" : "a\"b" , "ordinal" : 12 , "type" : "compacted" })", true},
        {R"({"type":"compacted",)", true},
        {R"({"payload":{},"type":"compacted"})", false},
        {R"({"timestamp":"x","type":"compacted_later"})", false},
        {R"({"timestamp":"x","type":"event_msg","payload":{"type":"compacted"}})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LedgerLineReader::isCompactedRecord(c.probe), c.compacted) << c.probe;
}

TEST(LedgerBytesTest, ISO8601Instants)
{
    EXPECT_EQ(LedgerBytes::parseISO8601("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(LedgerBytes::parseISO8601("2025-03-01T10:00:00.123Z"), 1740823200);
    EXPECT_EQ(LedgerBytes::parseISO8601("2025-03-01T12:00:00+02:00"), 1740823200);
    EXPECT_EQ(LedgerBytes::parseISO8601("2024-02-29T00:00:00-00:30"), 1709166600);
    for (const char* bad : {"2025-03-01", "2025-03-01T10:00:00", "2025-02-29T10:00:00Z", "2025-03-01T10:00:00.Z",
                            "2025-03-01 10:00:00Z", "2025-03-01T10:00:00Zjunk", "2025-13-01T10:00:00Z"})
        EXPECT_EQ(LedgerBytes::parseISO8601(bad), std::nullopt) << bad;
}

TEST(LedgerScannerTest, ValidUsage)
{
    const struct { const char* usage; bool valid; } cases[] = {
        {R"({"input_tokens":0,"output_tokens":1000000000000,"service_tier":"standard"})", true},
        {R"({"input_tokens":1.0,"server_tool_use":{"web_search_requests":-1}})", true},
        {R"({"input_tokens":1.5})", false},
        {R"({"input_tokens":-1})", false},
        {R"({"input_tokens":1000000000001})", false},
        {R"({"input_tokens":18446744073709551615})", false},
        {R"({"cache_creation":{"ephemeral_1h_input_tokens":2000000000000}})", false},
        {R"({"anything":{"deeper":{"tokens_here":-3}}})", false},
    };
    simdjson::dom::parser parser;
    for (const auto& c : cases) {
        simdjson::dom::object usage;
        ASSERT_EQ(parser.parse(std::string(c.usage)).get(usage), simdjson::SUCCESS) << c.usage;
        EXPECT_EQ(LedgerLineReader::isValidUsage(usage), c.valid) << c.usage;
    }
}

TEST(LedgerScannerTest, CodexDeltasBaselineAndReset)
{
    LineScanner scanner;
    LedgerData ledger;
    LedgerData::Cursor cursor;
    const QString file = QStringLiteral("/x/rollout-2025-03-01T10-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b.jsonl");
    const auto tokens = [&](int input, int cached, int output) {
        const std::string line = R"({"timestamp":"2025-03-01T10:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)"
                                 + std::to_string(input) + R"(,"cached_input_tokens":)" + std::to_string(cached)
                                 + R"(,"output_tokens":)" + std::to_string(output) + "}}}}";
        scanner.scanCodexLine(line, file, "codex", cursor, ledger);
    };
    tokens(100, 0, 10); // before any turn context, with none in the same read: an unknown model's
    EXPECT_EQ(ledger.days["codex"]["2025-03-01"].byModel.value("unknown"), (TokenTotals{100, 10, 0, 0, 1, 0}));
    scanner.scanCodexLine(R"({"type":"turn_context","payload":{"model":"gpt-5.3-codex"}})", file, "codex", cursor, ledger);
    tokens(300, 50, 30);
    tokens(300, 50, 30); // unchanged total: nothing
    tokens(40, 0, 5);    // restarted, no last usage: the whole new total
    const LedgerDay& day = ledger.days["codex"]["2025-03-01"];
    EXPECT_EQ(day.totals, (TokenTotals{100 + 150 + 40, 10 + 20 + 5, 0, 50, 3, 0}));
    EXPECT_EQ(day.conversations.values(), QStringList{"codex:0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"});
    EXPECT_EQ(cursor.codexTotal, (TokenTotals{40, 5, 0, 0, 0, 0}));

    // A token-count line over 65,535 bytes is passed over and leaves the cursor alone.
    std::string longLine = R"({"timestamp":"2025-03-01T10:00:00Z","pad":")" + std::string(65'536, 'p')
                           + R"(","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":9000}}}})";
    scanner.scanCodexLine(longLine, file, "codex", cursor, ledger);
    EXPECT_EQ(cursor.codexTotal, (TokenTotals{40, 5, 0, 0, 0, 0}));
    EXPECT_FALSE(scanner.failure);
}

TEST(LedgerScannerTest, DayAboveTheCeilingStopsThePass)
{
    LineScanner scanner;
    LedgerData ledger;
    ledger.days["claude"]["2025-03-01"].totals.input = LedgerData::countLimit + 1;
    scanner.scanClaudeLine(reply("msg_1", 1).chopped(1).toStdString(), "/f.jsonl", "claude", ledger);
    EXPECT_EQ(scanner.failure, LedgerScanFailure::invalidCounts);
}

TEST(LedgerScannerTest, VanishedTranscriptIsLeftForALaterPass)
{
    LineScanner scanner;
    LedgerData ledger;
    scanner.scanFile("/nonexistent/t.jsonl", "claude", LedgerScanner::Kind::claude, ledger);
    EXPECT_FALSE(scanner.failure);
    EXPECT_TRUE(ledger.cursors.isEmpty());
}

TEST(LedgerScannerTest, SpentTimeBudgetSavesAtAFileBoundary)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/projects";
    writeFile(root + "/a.jsonl", reply("msg_a", 1));
    writeFile(root + "/b.jsonl", reply("msg_b", 10));
    writeFile(root + "/c.jsonl", reply("msg_c", 100));
    const QList<LedgerScanner::Source> sources = {{"claude", LedgerScanner::Kind::claude, {root}}};
    const QString ledgerPath = dir.path() + "/Ledger/ledger.json";

    // With no time left, every pass still finishes one file and saves it with its cursor.
    qint64 expected[] = {1, 11, 111};
    for (qint64 output : expected) {
        LedgerScanner::runLocked(ledgerPath, sources, backupClock, {0});
        QFile file(ledgerPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const LedgerData ledger = LedgerData::load(file.readAll());
        EXPECT_EQ(ledger.days["claude"]["2025-03-01"].totals.output, output);
        EXPECT_EQ(ledger.cursors.size(), ledger.seen.size());
    }
}

namespace {

QByteArray codexLines(int input, int output)
{
    return R"({"timestamp":"2025-03-01T10:00:00Z","type":"turn_context","payload":{"model":"gpt-5.3-codex"}})" "\n"
           R"({"timestamp":"2025-03-01T10:00:01Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)"
           + QByteArray::number(input) + R"(,"output_tokens":)" + QByteArray::number(output) + "}}}}\n";
}

} // namespace

// The quick look at the listing must end a pass only when the full pass would change nothing:
// each case runs with and without it from the same state and must leave the same files.
TEST(LedgerScannerTest, TheQuickLookEndsOnlyPassesThatFindNothingNew)
{
    const QString rollout = QStringLiteral("rollout-2025-03-01T10-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b.jsonl");
    struct Case {
        const char* name;
        std::function<void(const QString& home)> change;
        bool rewritten;
    };
    const QList<Case> cases{
        {"nothing new", [](const QString&) {}, false},
        {"a transcript grew",
         [](const QString& home) {
             QFile file(home + "/claude/p/a.jsonl");
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write(reply("msg_a2", 5));
         },
         true},
        {"a last line without its newline is not news",
         [](const QString& home) {
             QFile file(home + "/claude/p/a.jsonl");
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write(reply("msg_a3", 7).chopped(1));
         },
         false},
        {"a transcript shrank", [&](const QString& home) { writeFile(home + "/codex/sessions/" + rollout, codexLines(1, 1)); }, true},
        {"a transcript appeared", [](const QString& home) { writeFile(home + "/claude/q/b.jsonl", reply("msg_b", 3)); }, true},
        {"an empty transcript appeared", [](const QString& home) { writeFile(home + "/claude/q/c.jsonl", {}); }, false},
        {"a rollout was archived",
         [&](const QString& home) {
             QDir().mkpath(home + "/codex/archived");
             ASSERT_TRUE(QFile::rename(home + "/codex/sessions/" + rollout, home + "/codex/archived/" + rollout));
         },
         true},
    };
    QTemporaryDir dir;
    const QString home = dir.path() + "/home";
    const QString ledgerPath = dir.path() + "/Ledger/ledger.json";
    const QList<LedgerScanner::Source> sources = {
        {"claude", LedgerScanner::Kind::claude, {home + "/claude"}},
        {"codex", LedgerScanner::Kind::codex, {home + "/codex/sessions", home + "/codex/archived"}}};
    const auto backups = [&] { return QDir(dir.path() + "/Ledger/Backups").entryList(QDir::Files).size(); };
    for (const Case& c : cases) {
        QByteArray results[2];
        for (const bool quick : {false, true}) {
            ASSERT_TRUE(QDir(dir.path()).removeRecursively() || !QFileInfo::exists(dir.path()));
            writeFile(home + "/claude/p/a.jsonl", reply("msg_a", 1));
            writeFile(home + "/codex/sessions/" + rollout, codexLines(100, 10) + codexLines(200, 20));
            LedgerScanner::runLocked(ledgerPath, sources, backupClock);
            c.change(home);
            LedgerScanner::Options options;
            options.quickLook = quick;
            LedgerScanner::runLocked(ledgerPath, sources, backupClock, options);
            EXPECT_EQ(backups(), c.rewritten ? 1 : 0) << c.name << (quick ? " (quick)" : "");
            QFile file(ledgerPath);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            results[quick] = withoutFileMarks(file.readAll());
        }
        EXPECT_EQ(results[0], results[1]) << c.name;
    }
}

namespace {

// A Claude reply on a given day, with its id in the message or only as a request id.
QByteArray dayReply(const QByteArray& id, int day, qint64 output, bool requestOnly = false)
{
    const QByteArray stamp = "2025-03-" + QByteArray::number(day).rightJustified(2, '0') + "T23:30:00Z";
    const QByteArray idPart = requestOnly ? QByteArray() : R"("id":")" + id + R"(",)";
    const QByteArray request = requestOnly ? R"("requestId":")" + id + R"(",)" : QByteArray();
    return R"({"sessionId":"s)" + QByteArray::number(day % 3) + R"(",)" + request + R"("message":{)" + idPart
           + R"("model":"claude-sonnet-4-5","usage":{"input_tokens":)" + QByteArray::number(300'000 * (day % 2))
           + R"(,"cache_read_input_tokens":7,"output_tokens":)" + QByteArray::number(output)
           + R"(}},"type":"assistant","timestamp":")" + stamp + "\"}\n";
}

// A home of many transcripts with replies repeated within and across files (streamed
// replies share an id), ids without a date, a Codex rollout moved to the archive, and
// Codex totals that restart.
void writeBusyHome(const QString& home)
{
    for (int f = 0; f < 14; ++f) {
        QByteArray lines;
        for (int r = 0; r < 40; ++r) {
            const QByteArray id = "msg_" + QByteArray::number((f * 40 + r) % 230); // shared between files
            lines += dayReply(id, 1 + (f + r) % 9, r + f);
            if (r % 5 == 0)
                lines += dayReply(id, 1 + (f + r) % 9, r + f); // a streamed repeat
            if (r % 13 == 0)
                lines += dayReply("req_" + QByteArray::number(r), 2, 3, true);
            if (r % 17 == 0)
                lines += R"({"type":"assistant","message":{"id":"msg_nodate)" + QByteArray::number(f) + R"(","usage":{"output_tokens":1}}})" "\n";
        }
        writeFile(home + QStringLiteral("/claude/p%1/t%2.jsonl").arg(f % 4).arg(f), lines);
    }
    for (int f = 0; f < 6; ++f) {
        QByteArray lines = codexLines(100 * (f + 1), 10 * (f + 1)) + codexLines(300 * (f + 1), 30 * (f + 1)) + codexLines(5, 1);
        writeFile(home + QStringLiteral("/codex/sessions/rollout-2025-03-0%1T10-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5%1.jsonl").arg(f),
                  lines);
    }
}

void growBusyHome(const QString& home)
{
    for (int f = 0; f < 14; f += 3) {
        QFile file(home + QStringLiteral("/claude/p%1/t%2.jsonl").arg(f % 4).arg(f));
        ASSERT_TRUE(file.open(QIODevice::Append));
        for (int r = 0; r < 10; ++r)
            file.write(dayReply("msg_" + QByteArray::number(200 + r * f), 9, r));
    }
    const QString name = QStringLiteral("rollout-2025-03-02T10-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a52.jsonl");
    QDir().mkpath(home + "/codex/archived");
    ASSERT_TRUE(QFile::rename(home + "/codex/sessions/" + name, home + "/codex/archived/" + name));
    QFile moved(home + "/codex/archived/" + name);
    ASSERT_TRUE(moved.open(QIODevice::Append));
    moved.write(codexLines(900, 90));
}

} // namespace

// Transcripts read on several threads are merged in listing order: the ledger is byte for
// byte the one a single reader writes, on the first pass and on the pass after some grew; also
// when one source's root lies inside another's, so that both list the same files (which only
// the first may count).
TEST(LedgerScannerTest, ParallelReadingWritesTheSameLedgerAsOneReader)
{
    const QString moved = QStringLiteral("rollout-2025-03-02T10-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a52.jsonl");
    QMap<bool, qint64> codexOutput;
    for (const bool overlapping : {false, true}) {
        QByteArray ledgers[2][2];
        QTemporaryDir dir; // one place for both runs: the cursors name the transcripts' paths
        for (const int threads : {1, 3}) {
            ASSERT_TRUE(QDir(dir.path()).removeRecursively() && QDir().mkpath(dir.path()));
            const QString home = dir.path() + "/home";
            const QString ledgerPath = dir.path() + "/Ledger/ledger.json";
            QList<LedgerScanner::Source> sources = {
                {"claude", LedgerScanner::Kind::claude, {home + "/claude"}},
                {"codex", LedgerScanner::Kind::codex, {home + "/codex/sessions", home + "/codex/archived"}}};
            if (overlapping)
                sources.append({"codex-again", LedgerScanner::Kind::codex, {home + "/codex/archived"}});
            LedgerScanner::Options options;
            options.threads = threads;
            const auto ledgerBytes = [&] {
                QFile file(ledgerPath);
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                return withoutFileMarks(file.readAll());
            };
            writeBusyHome(home);
            LedgerScanner::runLocked(ledgerPath, sources, backupClock, options);
            ledgers[threads > 1][0] = ledgerBytes();
            growBusyHome(home);
            LedgerScanner::runLocked(ledgerPath, sources, backupClock, options);
            ledgers[threads > 1][1] = ledgerBytes();

            // The fixture does what it is for: every id counted once (230 message ids and 4
            // request ids, then 13 new ones among the grown lines), and the archived rollout
            // took over its cursor.
            const LedgerData ledger = LedgerData::load(ledgers[threads > 1][1]);
            qint64 claudeReplies = 0;
            for (const LedgerDay& day : ledger.days.value("claude"))
                claudeReplies += day.totals.replies;
            EXPECT_EQ(claudeReplies, 230 + 4 + 13) << threads;
            qint64 output = 0;
            for (const QString& provider : {QStringLiteral("codex"), QStringLiteral("codex-again")}) {
                for (const LedgerDay& day : ledger.days.value(provider))
                    output += day.totals.output;
            }
            EXPECT_GT(output, 0);
            if (overlapping) {
                EXPECT_EQ(output, codexOutput[false]) << threads; // nothing counted twice
            }
            codexOutput[overlapping] = output;
            EXPECT_EQ(ledger.cursors.size(), 20) << threads;
            EXPECT_TRUE(ledger.cursors.contains(home + "/codex/archived/" + moved)) << threads;
        }
        EXPECT_EQ(ledgers[0][0], ledgers[1][0]) << overlapping;
        EXPECT_EQ(ledgers[0][1], ledgers[1][1]) << overlapping;
        EXPECT_NE(ledgers[0][0], ledgers[0][1]) << overlapping;
    }
}

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

ino_t inodeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    entries.sort();
    return entries;
}

} // namespace

// A pass that finds nothing new leaves the ledger as it is: not rewritten, no backup, no
// temporary file, the same bytes.
TEST(LedgerScannerTest, APassThatFindsNothingNewWritesNothing)
{
    QTemporaryDir dir;
    const QString home = dir.path() + "/home";
    const QString ledgerPath = dir.path() + "/Ledger/ledger.json";
    const QList<LedgerScanner::Source> sources = {
        {"claude", LedgerScanner::Kind::claude, {home + "/claude"}},
        {"codex", LedgerScanner::Kind::codex, {home + "/codex/sessions", home + "/codex/archived"}}};
    writeBusyHome(home);
    LedgerScanner::runLocked(ledgerPath, sources, backupClock);
    const QByteArray bytes = fileBytes(ledgerPath);
    const ino_t inode = inodeOf(ledgerPath);
    const QStringList entries = entriesBelow(dir.path() + "/Ledger");

    // Neither a last line still being written nor an empty new transcript is news.
    QFile growing(home + "/claude/p1/t5.jsonl");
    ASSERT_TRUE(growing.open(QIODevice::Append));
    growing.write(dayReply("msg_partial", 3, 5).chopped(1));
    growing.close();
    writeFile(home + "/claude/p9/empty.jsonl", {});
    for (int pass = 0; pass < 2; ++pass) {
        LedgerScanner::runLocked(ledgerPath, sources, backupClock);
        EXPECT_EQ(fileBytes(ledgerPath), bytes);
        EXPECT_EQ(inodeOf(ledgerPath), inode);
        EXPECT_EQ(entriesBelow(dir.path() + "/Ledger"), entries);
    }
}

// A pass after one transcript grew reads only that file from its cursor into the ledger it
// loaded; when the grown file is the last one listed, that gives byte for byte the ledger a
// scan of everything from the start writes.
TEST(LedgerScannerTest, OneGrownTranscriptGivesTheLedgerOfAFullRescan)
{
    struct Case {
        const char* name;
        QString file;
        QByteArray lines;
    };
    const QString lastRollout = QStringLiteral("/codex/sessions/rollout-2025-03-05T10-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a55.jsonl");
    const QList<Case> cases{
        {"Claude transcript", "/claude/p3/t7.jsonl",
         // New ids, ids counted before in other transcripts, streamed repeats, a request id,
         // and an id with backslashes (stored escaped in the ledger).
         dayReply("msg_new1", 4, 11) + dayReply("msg_new1", 4, 11) + dayReply("msg_3", 5, 7) + dayReply("msg_new2", 7, 2)
             + dayReply("req_new", 2, 3, true) + dayReply(R"(msg_x\\y)", 8, 1) + dayReply("msg_229", 9, 4)},
        {"Codex rollout", lastRollout, codexLines(900, 90) + codexLines(950, 99)},
    };
    QTemporaryDir dir;
    const QString home = dir.path() + "/home";
    const QList<LedgerScanner::Source> sources = {
        {"claude", LedgerScanner::Kind::claude, {home + "/claude"}},
        {"codex", LedgerScanner::Kind::codex, {home + "/codex/sessions", home + "/codex/archived"}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(QDir(dir.path()).removeRecursively() && QDir().mkpath(dir.path()));
        writeBusyHome(home);
        const QString ledgerPath = dir.path() + "/Ledger/ledger.json";
        LedgerScanner::runLocked(ledgerPath, sources, backupClock);
        const QByteArray before = fileBytes(ledgerPath);
        // The pass below takes the way of a ledger as this program writes it.
        ASSERT_TRUE(LedgerData::loadAsWritten(before)) << c.name;

        QFile file(home + c.file);
        ASSERT_TRUE(file.open(QIODevice::Append)) << c.name;
        file.write(c.lines);
        file.close();
        LedgerScanner::runLocked(ledgerPath, sources, backupClock);
        const QString freshPath = dir.path() + "/Fresh/ledger.json";
        LedgerScanner::runLocked(freshPath, sources, backupClock);

        const QByteArray after = fileBytes(ledgerPath);
        EXPECT_NE(after, before) << c.name;
        EXPECT_EQ(after, fileBytes(freshPath)) << c.name;
    }
}

// A reader keeps the bounds of the last local day it worked out; every reply must still land on
// its own local day where the offset from UTC changes: summer time starting and ending, by an
// hour in Berlin and by half an hour on Lord Howe Island.
TEST(LedgerScannerTest, RepliesLandOnTheirLocalDayAcrossOffsetChanges)
{
    const QByteArray savedTz = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
        if (savedTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedTz);
        ::tzset();
    });
    // 10 minutes apart over three days around each change (UTC): 2025-03-30, 2025-10-26 in
    // Berlin; 2025-04-05 and 2025-10-04 on Lord Howe (where local midnight is 13:00-13:30 UTC).
    const QList<std::pair<const char*, QList<qint64>>> zones{
        {"Europe/Berlin", {1743292800, 1761436800}},
        {"Australia/Lord_Howe", {1743811200, 1759536000}},
    };
    for (const auto& [zone, days] : zones) {
        qputenv("TZ", zone);
        ::tzset();
        QTemporaryDir dir;
        QByteArray lines;
        QMap<QString, qint64> expected;
        int n = 0;
        for (const qint64 day : days) {
            for (qint64 at = day - 86'400; at < day + 2 * 86'400; at += 600) {
                const QByteArray stamp = QDateTime::fromSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODate).toLatin1();
                lines += R"({"message":{"id":"msg_)" + QByteArray::number(n++)
                         + R"(","model":"claude-opus-4-5","usage":{"input_tokens":1,"output_tokens":1}},"type":"assistant","timestamp":")"
                         + stamp + "\"}\n";
                ++expected[LedgerBytes::localDayKey(at)];
            }
        }
        writeFile(dir.path() + "/claude/p/t.jsonl", lines);
        const QString ledgerPath = dir.path() + "/Ledger/ledger.json";
        LedgerScanner::runLocked(ledgerPath, {{"claude", LedgerScanner::Kind::claude, {dir.path() + "/claude"}}}, backupClock);
        QFile file(ledgerPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const LedgerData ledger = LedgerData::load(file.readAll());
        QMap<QString, qint64> got;
        for (auto it = ledger.days.value("claude").cbegin(); it != ledger.days.value("claude").cend(); ++it)
            got.insert(it.key(), it->totals.output);
        EXPECT_EQ(got, expected) << zone;
    }
}
