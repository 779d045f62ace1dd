#include "ledgerscan/LedgerLineReader.h"
#include "ledgerscan/LedgerPrinters.h"

#include <QString>

#include <gtest/gtest.h>
#include <simdjson.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

// The names differ from the other test sources': they are compiled as one.
namespace {

// A reply's counts as the ledger books them, or "passed over".
std::string bookedCounts(const LedgerFileScan& scan, std::size_t event)
{
    if (event >= scan.events.size() || !scan.events[event].hasReply)
        return "passed over";
    const TokenTotals& t = scan.events[event].reply.tokens;
    return "in " + std::to_string(t.input) + " out " + std::to_string(t.output) + " write " + std::to_string(t.cacheWrite)
           + " read " + std::to_string(t.cacheRead) + " 1h " + std::to_string(t.cacheWrite1h);
}

std::string claudeLineWithUsage(const std::string& id, const std::string& usage)
{
    return R"({"parentUuid":"p","isSidechain":false,"sessionId":"s1","message":{"model":"claude-sonnet-4-5","id":"msg_)" + id
           + R"(","type":"message","role":"assistant","content":[{"type":"text","text":"ok"}],"stop_reason":null,"usage":)"
           + usage + R"(},"requestId":"req_)" + id + R"(","type":"assistant","timestamp":"2025-03-01T12:00:00.000Z"})";
}

const std::string plainUsage =
    R"({"input_tokens":3,"cache_creation_input_tokens":317,"cache_read_input_tokens":23107,"cache_creation":{"ephemeral_5m_input_tokens":0,"ephemeral_1h_input_tokens":317},"output_tokens":12,"service_tier":"standard"})";

// A Codex token line: running total and last turn, with the rate limits Codex writes beside them.
std::string codexTokenLine(const std::string& stamp, const std::string& total, const std::string& last)
{
    std::string info = R"({"total_token_usage":)" + total;
    if (!last.empty())
        info += R"(,"last_token_usage":)" + last;
    info += R"(,"model_context_window":272000})";
    return R"({"timestamp":")" + stamp + R"(","type":"event_msg","payload":{"type":"token_count","info":)" + info
           + R"(,"rate_limits":{"primary":{"used_percent":12.5,"window_minutes":300,"resets_in_seconds":4000},"secondary":null}}})";
}

std::string codexUsage(const std::string& input, const std::string& cached, const std::string& output)
{
    return R"({"input_tokens":)" + input + R"(,"cached_input_tokens":)" + cached + R"(,"output_tokens":)" + output
           + R"(,"reasoning_output_tokens":0,"total_tokens":1})";
}

// The reply the line after `before` events gave, and the running total the cursor keeps.
std::string codexOutcome(const LedgerFileScan& scan, std::size_t before, const LedgerData::Cursor& cursor)
{
    std::string out = scan.events.size() == before ? "no reply" : "reply " + bookedCounts(scan, before);
    if (cursor.codexTotal)
        out += ", total in " + std::to_string(cursor.codexTotal->input) + " out " + std::to_string(cursor.codexTotal->output)
               + " read " + std::to_string(cursor.codexTotal->cacheRead);
    return out;
}

// A count as a parsed object gives it: 0 when absent or not a number, a decimal cut.
qint64 parsedCount(const simdjson::dom::object& object, std::string_view key)
{
    simdjson::dom::element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS)
        return 0;
    if (value.is_int64())
        return value.get_int64().value_unsafe();
    if (value.is_double())
        return qint64(value.get_double().value_unsafe());
    return 0;
}

// What the ledger books for a usage object read by a parser alone.
std::string parsedBooking(simdjson::dom::parser& parser, const std::string& usage)
{
    const simdjson::padded_string padded(usage);
    simdjson::dom::object object;
    if (parser.parse(padded).get(object) != simdjson::SUCCESS || !LedgerLineReader::isValidUsage(object))
        return "passed over";
    qint64 hour = 0;
    simdjson::dom::object creation;
    if (object.at_key("cache_creation").get(creation) == simdjson::SUCCESS)
        hour = parsedCount(creation, "ephemeral_1h_input_tokens");
    return "in " + std::to_string(parsedCount(object, "input_tokens")) + " out "
           + std::to_string(parsedCount(object, "output_tokens")) + " write "
           + std::to_string(parsedCount(object, "cache_creation_input_tokens")) + " read "
           + std::to_string(parsedCount(object, "cache_read_input_tokens")) + " 1h " + std::to_string(hour);
}

} // namespace

// A usage object is read the same whatever path reads it: alone (read in full or by the quick
// reader), and after a plain one, when its bytes are first held against the plain one's shape.
// Whatever form the counts take, the reply is booked as a parser reads the object, and passed
// over when a count is impossible.
TEST(LedgerLineReaderTest, UsageObjectsReadAsParsedWhateverTheirForm)
{
    const struct {
        const char* name;
        std::string usage;
        std::string booked;
    } cases[] = {
        {"plain", plainUsage, "in 3 out 12 write 317 read 23107 1h 317"},
        {"the same shape, other counts",
         R"({"input_tokens":40,"cache_creation_input_tokens":0,"cache_read_input_tokens":9,"cache_creation":{"ephemeral_5m_input_tokens":0,"ephemeral_1h_input_tokens":0},"output_tokens":299,"service_tier":"standard"})",
         "in 40 out 299 write 0 read 9 1h 0"},
        {"the same shape, a count over the limit",
         R"({"input_tokens":3,"cache_creation_input_tokens":317,"cache_read_input_tokens":23107,"cache_creation":{"ephemeral_5m_input_tokens":0,"ephemeral_1h_input_tokens":317},"output_tokens":1000000000001,"service_tier":"standard"})",
         "passed over"},
        {"the same shape, a negative count inside",
         R"({"input_tokens":3,"cache_creation_input_tokens":317,"cache_read_input_tokens":23107,"cache_creation":{"ephemeral_5m_input_tokens":-1,"ephemeral_1h_input_tokens":317},"output_tokens":12,"service_tier":"standard"})",
         "passed over"},
        {"the same shape, a decimal count", // a whole decimal counts; the shape wanted a whole number
         R"({"input_tokens":3,"cache_creation_input_tokens":317,"cache_read_input_tokens":23107,"cache_creation":{"ephemeral_5m_input_tokens":0,"ephemeral_1h_input_tokens":317},"output_tokens":12.0,"service_tier":"standard"})",
         "in 3 out 12 write 317 read 23107 1h 317"},
        {"a decimal that is not whole", R"({"input_tokens":3,"output_tokens":12.5})", "passed over"},
        {"an exponent", R"({"input_tokens":3,"output_tokens":1e2})", "in 3 out 100 write 0 read 0 1h 0"},
        {"white space", R"({ "input_tokens" : 5 ,
            "output_tokens":	7 })",
         "in 5 out 7 write 0 read 0 1h 0"},
        {"an escape in a string", R"({"input_tokens":3,"output_tokens":4,"service_tier":"stan\"dard"})",
         "in 3 out 4 write 0 read 0 1h 0"},
        {"an escaped name", R"({"input_tokens":3,"output\u005ftokens":4})", "in 3 out 4 write 0 read 0 1h 0"},
        {"bytes over ASCII", "{\"input_tokens\":3,\"output_tokens\":4,\"service_tier\":\"\xc3\xa9\"}",
         "in 3 out 4 write 0 read 0 1h 0"},
        {"a name given twice: the first counts", R"({"input_tokens":3,"output_tokens":5,"output_tokens":9})",
         "in 3 out 5 write 0 read 0 1h 0"},
        {"a count written as a string", R"({"input_tokens":3,"output_tokens":"12"})", "in 3 out 0 write 0 read 0 1h 0"},
        {"no cache breakdown", R"({"input_tokens":3,"cache_creation":null,"output_tokens":1})",
         "in 3 out 1 write 0 read 0 1h 0"},
        {"numbers in an array are not counts", R"({"input_tokens":3,"output_tokens":2,"x":[-5,1e300,true]})",
         "in 3 out 2 write 0 read 0 1h 0"},
        {"a number too long", R"({"input_tokens":3,"output_tokens":1234567890123456789})", "passed over"},
        {"a leading zero (not JSON)", R"({"input_tokens":01,"output_tokens":2})", "passed over"},
        {"the same shape, another string",
         R"({"input_tokens":3,"cache_creation_input_tokens":317,"cache_read_input_tokens":23107,"cache_creation":{"ephemeral_5m_input_tokens":0,"ephemeral_1h_input_tokens":317},"output_tokens":12,"service_tier":"priority"})",
         "in 3 out 12 write 317 read 23107 1h 317"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool afterPlain : {false, true}) {
            SCOPED_TRACE(afterPlain ? "after a plain one" : "alone");
            LedgerLineReader reader;
            LedgerFileScan scan;
            if (afterPlain)
                reader.readClaudeLine(claudeLineWithUsage("plain", plainUsage), QStringLiteral("/t/a.jsonl"), scan);
            const std::size_t event = scan.events.size();
            reader.readClaudeLine(claudeLineWithUsage("case", c.usage), QStringLiteral("/t/a.jsonl"), scan);
            EXPECT_EQ(bookedCounts(scan, event), c.booked);
        }
    }
}

// A reply's later lines (Claude Code writes one per content block) raise its counts to the
// largest any of them shows, whichever way each line is read, three times over.
TEST(LedgerLineReaderTest, LaterLinesOfAReplyRaiseItsCountsWhateverTheirForm)
{
    LedgerLineReader reader;
    LedgerFileScan scan;
    const QString file = QStringLiteral("/t/b.jsonl");
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const std::string id = "r" + std::to_string(round);
        const std::string base = std::to_string(round * 100);
        reader.readClaudeLine(claudeLineWithUsage(id, R"({"input_tokens":)" + base + R"(,"output_tokens":10})"), file, scan);
        // The same shape with more output, then another form with more still, then less again.
        reader.readClaudeLine(claudeLineWithUsage(id, R"({"input_tokens":)" + base + R"(,"output_tokens":250})"), file, scan);
        reader.readClaudeLine(claudeLineWithUsage(id, R"({ "input_tokens": )" + base + R"(, "output_tokens": 299.0 })"), file, scan);
        reader.readClaudeLine(claudeLineWithUsage(id, R"({"input_tokens":)" + base + R"(,"output_tokens":11})"), file, scan);
        // Impossible counts on a later line change nothing.
        reader.readClaudeLine(claudeLineWithUsage(id, R"({"input_tokens":)" + base + R"(,"output_tokens":-4})"), file, scan);
        ASSERT_EQ(scan.events.size(), std::size_t(round));
        EXPECT_EQ(bookedCounts(scan, std::size_t(round - 1)), "in " + base + " out 299 write 0 read 0 1h 0");
    }
}

// A Codex token line is read the same whatever path reads it: alone, and after a plain line of
// the same form (held against its shape). The turn's counts are the growth of the running total.
TEST(LedgerLineReaderTest, CodexTokenLinesReadAsParsedWhateverTheirForm)
{
    const std::string plainTotal = codexUsage("100", "40", "10");
    const std::string plain = codexTokenLine("2025-03-01T12:00:00.000Z", plainTotal, codexUsage("100", "40", "10"));
    const struct {
        const char* name;
        std::string line;
        std::string outcome; // after the plain line; alone, a first total only sets the baseline
    } cases[] = {
        {"plain, grown", codexTokenLine("2025-03-01T12:00:05.000Z", codexUsage("150", "50", "25"), codexUsage("50", "10", "15")),
         "reply in 40 out 15 write 0 read 10 1h 0, total in 100 out 25 read 50"},
        {"no last turn", codexTokenLine("2025-03-01T12:00:05.000Z", codexUsage("150", "50", "25"), ""),
         "reply in 40 out 15 write 0 read 10 1h 0, total in 100 out 25 read 50"},
        {"a count over the limit", codexTokenLine("2025-03-01T12:00:05.000Z", codexUsage("150", "50", "2000000000000"), codexUsage("50", "10", "15")),
         "no reply, total in 60 out 10 read 40"},
        {"a whole decimal", codexTokenLine("2025-03-01T12:00:05.000Z", codexUsage("150.0", "50", "25"), codexUsage("50", "10", "15")),
         "reply in 40 out 15 write 0 read 10 1h 0, total in 100 out 25 read 50"},
        {"an escaped time stamp", codexTokenLine(R"(2025-03-01T12:00:05.000\u005a)", codexUsage("150", "50", "25"), codexUsage("50", "10", "15")),
         "reply in 40 out 15 write 0 read 10 1h 0, total in 100 out 25 read 50"},
        {"no time stamp to read", codexTokenLine("soon", codexUsage("150", "50", "25"), codexUsage("50", "10", "15")),
         "no reply, total in 60 out 10 read 40"},
        {"another event naming token_count",
         R"({"timestamp":"2025-03-01T12:00:05.000Z","type":"event_msg","payload":{"type":"agent_message","message":"token_count","info":{"total_token_usage":{"input_tokens":150,"cached_input_tokens":50,"output_tokens":25}}}})",
         "no reply, total in 60 out 10 read 40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool afterPlain : {false, true}) {
            SCOPED_TRACE(afterPlain ? "after a plain one" : "alone");
            LedgerLineReader reader;
            LedgerFileScan scan;
            LedgerData::Cursor cursor;
            cursor.model = QStringLiteral("gpt-5");
            const QString file = QStringLiteral("/t/rollout-2025-03-01T12-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b.jsonl");
            if (afterPlain) {
                reader.readCodexLine(plain, file, cursor, scan);
            } else {
                // The plain line's total, as the cursor of an earlier pass keeps it.
                TokenTotals total;
                total.input = 60;
                total.output = 10;
                total.cacheRead = 40;
                cursor.codexTotal = total;
            }
            const std::size_t before = scan.events.size();
            reader.readCodexLine(c.line, file, cursor, scan);
            EXPECT_EQ(codexOutcome(scan, before, cursor), c.outcome);
        }
    }
}

// Usage objects made at random from names and values of every kind, each read after others in
// one reader (so half of them meet the shape of the one before, with other digits): the ledger
// books each as a parser reading it alone would.
TEST(LedgerLineReaderTest, RandomUsageObjectsBookedAsAParserReadsThem)
{
    const std::vector<std::string> names = {"input_tokens", "output_tokens", "cache_creation_input_tokens",
                                            "cache_read_input_tokens", "cache_creation", "service_tier", "x_tokens", "other"};
    const std::vector<std::string> values = {
        "0", "7", "12", "-1", "-0", "01", "1000000000000", "1000000000001", "12.0", "12.5", "1e2",
        "123456789012345678", "1234567890123456789", R"("5")", "null", "true", "[1,-2]", "{}",
        R"({"ephemeral_1h_input_tokens":9,"ephemeral_5m_input_tokens":-3})", R"({"ephemeral_1h_input_tokens":4})",
        R"("st\"x")", "\"\xc3\xa9\""};
    std::mt19937 random(42);
    simdjson::dom::parser parser;
    for (int round = 0; round < 5000; ++round) {
        LedgerLineReader reader;
        LedgerFileScan scan;
        std::string previous;
        for (int k = 0; k < 4; ++k) {
            std::string usage;
            if (!previous.empty() && random() % 2 == 0) {
                usage = previous;
                for (char& c : usage) {
                    if (c >= '1' && c <= '8' && random() % 3 == 0)
                        c = char('0' + random() % 10);
                }
            } else {
                usage = "{";
                const int members = 1 + int(random() % 6);
                for (int i = 0; i < members; ++i) {
                    if (i)
                        usage += random() % 8 == 0 ? " , " : ",";
                    usage += "\"" + names[random() % names.size()] + "\":" + (random() % 9 == 0 ? " " : "")
                             + values[random() % values.size()];
                }
                usage += "}";
            }
            previous = usage;
            const std::size_t event = scan.events.size();
            reader.readClaudeLine(claudeLineWithUsage(std::to_string(round) + "_" + std::to_string(k), usage),
                                  QStringLiteral("/t/c.jsonl"), scan);
            ASSERT_EQ(bookedCounts(scan, event), parsedBooking(parser, usage)) << usage;
        }
    }
}
