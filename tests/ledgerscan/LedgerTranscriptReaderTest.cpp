#include "ledgerscan/LedgerTranscriptReader.h"
#include "ledgerscan/LedgerPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The names differ from the other test sources': they are compiled as one.
namespace {

QString writeTranscript(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

QByteArray claudeReplyLine(const QByteArray& idMember, qint64 output, const QByteArray& text = "ok")
{
    return R"({"sessionId":"s1","message":{)" + idMember + R"(,"model":"claude-opus-4-5","content":[{"type":"text","text":")"
           + text + R"("}],"usage":{"input_tokens":1,"output_tokens":)" + QByteArray::number(output)
           + R"(}},"type":"assistant","timestamp":"2025-03-01T12:00:00Z"})";
}

QByteArray codexCountLine(qint64 input, qint64 output, const QByteArray& padding = {})
{
    return R"({"timestamp":"2025-03-01T12:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)"
           + QByteArray::number(input) + R"(,"cached_input_tokens":0,"output_tokens":)" + QByteArray::number(output)
           + R"(}},"pad":")" + padding + R"("}})";
}

// What one read gave, as text: every event (its id, counts, model, day and conversation) and
// the cursor it ends at.
QStringList describeScan(const LedgerFileScan& scan)
{
    QStringList out;
    for (const LedgerFileScan::Event& event : scan.events) {
        const std::string_view id = event.key >= 0 ? scan.keys.at(event.key) : std::string_view("-");
        const QString key = QString::fromUtf8(id.data(), qsizetype(id.size()));
        const LedgerFileScan::Reply& r = event.reply;
        out << QStringLiteral("%1 %2 in %3 out %4 %5 %6 %7")
                   .arg(key)
                   .arg(event.hasReply)
                   .arg(r.tokens.input)
                   .arg(r.tokens.output)
                   .arg(r.model, r.dayKey, r.conversation);
    }
    out << QStringLiteral("cursor %1 %2 %3")
               .arg(scan.cursor.offset)
               .arg(scan.cursor.model.value_or("-"))
               .arg(scan.cursor.codexTotal ? scan.cursor.codexTotal->output : -1);
    return out;
}

} // namespace

// A read takes a transcript in pieces of its read size and searches the complete lines of
// each piece as one run of bytes; a line cut by the end of a piece is read whole once the next
// piece completes it. Whatever the read size (smaller than a line, than a needle, or the whole
// file), the same lines give the same events and the cursor stops at the same line end.
TEST(LedgerTranscriptReaderTest, EveryReadSizeGivesTheSameEventsAndCursor)
{
    QTemporaryDir dir;
    const QByteArray toolOutput(3000, 'x');
    const QByteArray claudeLast = claudeReplyLine(R"("id":"msg_c")", 9); // no newline yet: left for the next pass
    const QByteArray claude =
        R"({"type":"user","message":{"content":"says \"type\":\"assistan and \"usage\" )" + toolOutput + R"("}})" "\n"
        + claudeReplyLine(R"("id":"msg_a")", 10) + "\n"
        + claudeReplyLine(R"("id":"msg_a")", 11) + "\n" // the same reply's next line: one reply, its larger output
        + "\n"
        + R"({"type":"assistant","usage":"none here"})" "\n"
        + claudeReplyLine(R"("id":"msg_b")", 20, toolOutput) + "\n"
        + claudeReplyLine(R"("requestId":"req_1","x":"y")", 30) + "\n"
        + claudeLast;
    const QString claudePath = writeTranscript(dir.path() + "/claude.jsonl", claude);

    // A compaction record that names another model and holds both Codex needles, longer than
    // the smaller read sizes, must not be read; nor a token count line over 65,535 bytes.
    const QByteArray compaction = R"({"timestamp":"2025-03-01T12:00:00Z","type":"compacted","payload":{"history":[{"type":"turn_context","model":"other"},)"
                                  + QByteArray(2000, ' ') + R"({"type":"token_count"}]}})";
    const QByteArray codex = codexCountLine(100, 10) + "\n" // before any turn context
                             + R"({"timestamp":"2025-03-01T12:00:00Z","type":"turn_context","payload":{"model":"gpt-5"}})" "\n"
                             + compaction + "\n"
                             + codexCountLine(150, 15) + "\n"
                             + codexCountLine(900, 90, QByteArray(70'000, 'p')) + "\n"
                             + codexCountLine(170, 19) + "\n";
    const QString codexPath = writeTranscript(dir.path() + "/rollout.jsonl", codex);

    LedgerTranscriptReader whole;
    const QStringList claudeExpected = describeScan(whole.readFile(claudePath, LedgerSourceKind::claude, {}));
    const QStringList codexExpected = describeScan(whole.readFile(codexPath, LedgerSourceKind::codex, {}));
    EXPECT_EQ(claudeExpected, (QStringList{
        "msg_a 1 in 1 out 11 claude-opus-4-5 2025-03-01 claude:s1",
        "msg_b 1 in 1 out 20 claude-opus-4-5 2025-03-01 claude:s1",
        "req_1 1 in 1 out 30 claude-opus-4-5 2025-03-01 claude:s1",
        QStringLiteral("cursor %1 - -1").arg(claude.size() - claudeLast.size())}));
    EXPECT_EQ(codexExpected, (QStringList{
        "- 1 in 100 out 10 gpt-5 2025-03-01 codex:rollout", // before the turn context that names its model
        "- 1 in 50 out 5 gpt-5 2025-03-01 codex:rollout",
        "- 1 in 20 out 4 gpt-5 2025-03-01 codex:rollout",
        QStringLiteral("cursor %1 gpt-5 19").arg(codex.size())}));

    for (const qint64 readSize : {16, 100, 1000, 4096, int(LedgerTranscriptReader::poolReadSize)}) {
        LedgerTranscriptReader reader(readSize);
        EXPECT_EQ(describeScan(reader.readFile(claudePath, LedgerSourceKind::claude, {})), claudeExpected) << readSize;
        EXPECT_EQ(describeScan(reader.readFile(codexPath, LedgerSourceKind::codex, {})), codexExpected) << readSize;
    }
}

// A rollout of the same session read again from its first byte (emptied and written again, cut
// short, replaced) gives only the replies after those counted, also among replies of one
// millisecond; a file with other bytes before the cursor at the same size is read again from
// its start, and counted whole when it is another session's.
TEST(LedgerTranscriptReaderTest, AFileReadAgainGivesOnlyWhatCameAfterTheLastReplyCounted)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/rollout-x.jsonl";
    const QByteArray meta = R"({"timestamp":"2025-03-01T12:00:00Z","type":"session_meta","payload":{"id":"0199a1b2-0000-7000-8000-00000000000a"}})" "\n";
    const QByteArray turn = R"({"timestamp":"2025-03-01T12:00:00Z","type":"turn_context","payload":{"model":"gpt-5.5"}})" "\n";
    QByteArray lines = meta + turn;
    for (int n = 1; n <= 3; ++n)
        lines += codexCountLine(100 * n, 10 * n) + "\n"; // all in the same millisecond
    LedgerTranscriptReader reader;
    writeTranscript(path, lines);
    LedgerFileScan scan = reader.readFile(path, LedgerSourceKind::codex, {});
    ASSERT_EQ(scan.events.size(), 3u);
    ASSERT_TRUE(scan.cursor.file);
    LedgerData::Cursor cursor = scan.cursor;

    // Emptied: the cursor starts again but keeps the last reply counted.
    writeTranscript(path, {});
    scan = reader.readFile(path, LedgerSourceKind::codex, cursor);
    ASSERT_EQ(scan.outcome, LedgerFileScan::Outcome::emptied);
    EXPECT_EQ(scan.cursor.offset, 0u);
    EXPECT_EQ(scan.cursor.codexCounted, cursor.codexCounted);
    cursor = scan.cursor;

    // Written again with more, in rounds: cut in the middle of a line, then whole and grown, then
    // the same size with other bytes before the cursor.
    lines += codexCountLine(400, 40) + "\n";
    writeTranscript(path, lines.left(lines.size() - 30));
    scan = reader.readFile(path, LedgerSourceKind::codex, cursor);
    EXPECT_TRUE(scan.events.empty()) << describeScan(scan).join('\n').toStdString();
    cursor = scan.cursor;
    lines += codexCountLine(500, 50) + "\n";
    writeTranscript(path, lines);
    scan = reader.readFile(path, LedgerSourceKind::codex, cursor);
    ASSERT_EQ(scan.events.size(), 2u);
    EXPECT_EQ(scan.events[0].reply.tokens.output, 10);
    EXPECT_EQ(scan.events[1].reply.tokens.output, 10);
    cursor = scan.cursor;
    EXPECT_EQ(cursor.offset, quint64(lines.size()));

    QByteArray other = lines;
    other.replace("gpt-5.5", "gpt-5.4");
    ASSERT_EQ(other.size(), lines.size());
    writeTranscript(path, other);
    scan = reader.readFile(path, LedgerSourceKind::codex, cursor);
    EXPECT_EQ(scan.outcome, LedgerFileScan::Outcome::read);
    EXPECT_TRUE(scan.events.empty()); // every reply counted before; read from byte 0
    EXPECT_EQ(scan.cursor.model, QStringLiteral("gpt-5.4"));
    EXPECT_NE(scan.cursor.file->head, cursor.file->head);
    cursor = scan.cursor;

    QByteArray another = other;
    another.replace("00000000000a", "00000000000b");
    ASSERT_EQ(another.size(), other.size());
    writeTranscript(path, another);
    scan = reader.readFile(path, LedgerSourceKind::codex, cursor);
    EXPECT_EQ(scan.events.size(), 5u); // another session's replies, though dated as the old ones
    ASSERT_TRUE(scan.cursor.codexCounted);
    EXPECT_EQ(scan.cursor.codexCounted->counted, 5);
}
