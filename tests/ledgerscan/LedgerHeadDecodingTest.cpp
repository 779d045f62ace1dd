#include "ledgerscan/LedgerData.h"
#include "ledgerscan/LedgerDecoding.h"
#include "ledgerscan/LedgerPrinters.h"

#include <simdjson.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr std::string_view seenMember = ",\"seen\":[";

// What the parsed load reads from a head: the same bytes closed with an empty seen array,
// parsed and decoded member by member, with no invariant checked. Nothing where it throws.
std::optional<LedgerData> parsedHead(const QByteArray& head)
{
    QByteArray whole = head + ",\"seen\":[]}";
    try {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(whole.constData(), std::size_t(whole.size())).get(root) != simdjson::SUCCESS)
            return std::nullopt;
        LedgerData ledger;
        ledger.version = LedgerDecoding::version(root["version"].value());
        LedgerDecoding::days(root["days"].value(), ledger);
        LedgerDecoding::cursors(root["cursors"].value(), ledger);
        simdjson::dom::element booked;
        if (root["booked"].get(booked) == simdjson::SUCCESS)
            LedgerDecoding::booked(booked, ledger);
        LedgerDecoding::notes(root.get_object().value(), ledger);
        return ledger;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<LedgerData> handHead(const QByteArray& head)
{
    return LedgerDecoding::headAsWritten(std::string_view(head.constData(), std::size_t(head.size())));
}

QByteArray headOf(const QByteArray& bytes)
{
    const qsizetype at = bytes.lastIndexOf(QByteArray(seenMember.data(), qsizetype(seenMember.size())));
    return at < 0 ? QByteArray() : bytes.left(at);
}

// Every member of both providers' days, cursors with and without their optional members,
// and keys that encoding escapes or writes as UTF-8 of several lengths.
LedgerData richLedger()
{
    LedgerData ledger;
    LedgerDay claude;
    claude.totals = {10, 20, 30, 40, 5, 6};
    claude.outputByModel.insert("claude-opus-4-1", 12);
    claude.outputByModel.insert("claude-sonnet-4-5", 8);
    claude.conversations.insert(QStringLiteral("claude:a\"b\\c"));
    claude.conversations.insert(QStringLiteral("claude:\u00e9t\u00e9"));
    claude.byModel.insert("claude-opus-4-1", {1, 2, 3, 4, 5, 6});
    claude.byModel.insert("claude-opus-4-1@long", {7, 8, 9, 10, 11, 0});
    ledger.days["claude"]["2025-01-02"] = claude;
    ledger.days["claude"]["2025-01-03"] = LedgerDay{};
    LedgerDay codex;
    codex.totals = {999'999'999'000, 0, 0, 17, 1, 0};
    codex.outputByModel.insert(QStringLiteral("gpt-5.5 \u2192 \U0001F600"), 3);
    codex.conversations.insert(QStringLiteral("codex:019a-\t-\u0001"));
    codex.byModel.insert("gpt-5.5", {1, 0, 0, 0, 1, 0});
    ledger.days["codex"]["2025-01-02"] = codex;
    ledger.days["empty"]; // a provider with no day left is kept as an empty object

    ledger.cursors.insert("/h/.claude/projects/p/y.jsonl", {42, std::nullopt, std::nullopt});
    ledger.cursors.insert(QStringLiteral("/h/.codex/sessions/\u65e5\u672c.jsonl"),
                          {18'446'744'073'709'551'615ull, TokenTotals{1, 1, 0, 1, 0, 0}, QStringLiteral("gpt-5.5")});
    ledger.cursors.insert(QStringLiteral("/h/q\"uote\\back\nline\r\t\u001f\u007f.jsonl"), {0, TokenTotals{}, std::nullopt});
    ledger.cursors.insert(QStringLiteral("/h/model-only.jsonl"), {7, std::nullopt, QStringLiteral("o\u00ef\n")});
    // Above and below the surrogates: UTF-16 order, which the map keeps, differs from UTF-8 order.
    ledger.cursors.insert(QStringLiteral("/h/\U0001F600.jsonl"), {1, std::nullopt, std::nullopt});
    ledger.cursors.insert(QStringLiteral("/h/\uE000.jsonl"), {2, std::nullopt, std::nullopt});
    ledger.booked.insert(QStringLiteral("msg_1"), {1'765'000'000, TokenTotals{3, 299, 0, 1000, 1, 0}});
    ledger.booked.insert(QStringLiteral("req_\u00e9\n"), {0, TokenTotals{}});
    ledger.unreadable = {QStringLiteral("/h/.claude/projects/p/locked.jsonl"), QStringLiteral("/h/\u00e9\".jsonl")};
    ledger.rebuiltFrom = QStringLiteral("ledger-2026-12-17T10-00-00Z-0A1B.json");
    ledger.seen.insert(std::string_view("msg_1"));
    return ledger;
}

} // namespace

TEST(LedgerHeadDecodingTest, ReadsWhatEncodingWritesAsTheParsedLoadDoes)
{
    LedgerData versionOne;
    versionOne.version = 1;
    LedgerData extremes; // counters the invariants refuse still read exactly; validate() refuses them later
    extremes.days["claude"]["d"].totals = {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), -1, 0, 1, -9};
    extremes.days["claude"]["d"].outputByModel.insert("m", std::numeric_limits<qint64>::min());
    for (const LedgerData& ledger : {richLedger(), LedgerData{}, versionOne, extremes}) {
        const QByteArray head = headOf(ledger.encode());
        const std::optional<LedgerData> hand = handHead(head);
        ASSERT_TRUE(hand) << head.constData();
        EXPECT_EQ(*hand, *parsedHead(head));
        LedgerData expected = ledger;
        expected.seen = {};
        EXPECT_EQ(*hand, expected);
    }

    // The whole load: the ledger load() gives, written back byte for byte.
    const QByteArray bytes = richLedger().encode();
    const std::optional<LedgerData> asWritten = LedgerData::loadAsWritten(bytes);
    ASSERT_TRUE(asWritten);
    EXPECT_TRUE(asWritten->seen.base());
    EXPECT_EQ(asWritten->encode(), bytes);
    EXPECT_EQ(*asWritten, LedgerData::load(bytes));

    // Read by hand, then refused by the invariants, as load() refuses it.
    const QByteArray negative = extremes.encode();
    EXPECT_TRUE(handHead(headOf(negative)));
    EXPECT_FALSE(LedgerData::loadAsWritten(negative));
    EXPECT_THROW(LedgerData::load(negative), LedgerScanError);
}

// Bytes in any other form are left to the parsed load.
TEST(LedgerHeadDecodingTest, AnyOtherFormGivesUp)
{
    const auto day = [](const char* totals, const char* rest = R"(,"outputByModel":{},"conversations":[],"byModel":{}})") -> QByteArray {
        return QByteArray(R"({"version":2,"days":{"claude":{"2025-01-02":{"totals":)") + totals + rest + R"(}},"cursors":{})";
    };
    const auto cursors = [](const char* entries) -> QByteArray { return QByteArray(R"({"version":2,"days":{},"cursors":{)") + entries + "}"; };
    const char* zeros = R"({"input":0,"output":0,"cacheWrite":0,"cacheRead":0,"replies":0,"cacheWrite1h":0})";
    // The forms themselves are read by hand.
    ASSERT_TRUE(handHead(day(zeros)));
    ASSERT_TRUE(handHead(cursors(R"("/a":{"offset":5},"/b":{"offset":6,"model":"m"})")));

    const QByteArray others[] = {
        R"( {"version":2,"days":{},"cursors":{})",
        R"({"version": 2,"days":{},"cursors":{})",
        R"({"version":2,"days":{},"cursors":{} )",
        R"({"version":2,"cursors":{},"days":{})",
        R"({"days":{},"version":2,"cursors":{})",
        R"({"version":2,"days":{},"cursors":{},"more":1)",
        R"({"version":2,"days":{},"cursors":{},"seen":["a"])",
        R"({"version":2.0,"days":{},"cursors":{})",
        R"({"version":02,"days":{},"cursors":{})",
        R"({"version":4,"days":{},"cursors":{})",
        R"({"version":0,"days":{},"cursors":{})",
        R"({"version":null,"days":{},"cursors":{})",
        R"({"version":2,"days":null,"cursors":{})",
        day(R"({"input":1.5,"output":0,"cacheWrite":0,"cacheRead":0,"replies":0,"cacheWrite1h":0})"),
        day(R"({"input":1e3,"output":0,"cacheWrite":0,"cacheRead":0,"replies":0,"cacheWrite1h":0})"),
        day(R"({"input":-0,"output":0,"cacheWrite":0,"cacheRead":0,"replies":0,"cacheWrite1h":0})"),
        day(R"({"input":9223372036854775808,"output":0,"cacheWrite":0,"cacheRead":0,"replies":0,"cacheWrite1h":0})"),
        day(R"({"input":-9223372036854775809,"output":0,"cacheWrite":0,"cacheRead":0,"replies":0,"cacheWrite1h":0})"),
        day(R"({"output":0,"input":0,"cacheWrite":0,"cacheRead":0,"replies":0,"cacheWrite1h":0})"),
        day(R"({"input":0,"output":0,"cacheWrite":0,"cacheRead":0,"replies":0})"),
        day(R"({"input":0,"output":0,"cacheWrite":0,"cacheRead":0,"replies":0,"cacheWrite1h":0,"x":1})"),
        day(zeros, R"(,"outputByModel":{},"conversations":[],"byModel":{},"extra":[]})"),
        day(zeros, R"(,"conversations":[],"outputByModel":{},"byModel":{}})"),
        day(zeros, R"(,"outputByModel":{"b":1,"a":2},"conversations":[],"byModel":{}})"),
        day(zeros, R"(,"outputByModel":{"a":1,"a":2},"conversations":[],"byModel":{}})"),
        day(zeros, R"(,"outputByModel":{},"conversations":["c","c"],"byModel":{}})"),
        day(zeros, R"(,"outputByModel":{},"conversations":[1],"byModel":{}})"),
        day(zeros, R"(,"outputByModel":{"\u0061":1},"conversations":[],"byModel":{}})"),
        day(zeros, R"(,"outputByModel":{"\u000a":1},"conversations":[],"byModel":{}})"),
        day(zeros, R"(,"outputByModel":{"\u001F":1},"conversations":[],"byModel":{}})"),
        day(zeros, R"(,"outputByModel":{"\/":1},"conversations":[],"byModel":{}})"),
        day(zeros, R"(,"outputByModel":{"\ud83d\ude00":1},"conversations":[],"byModel":{}})"),
        day(zeros, "}"),
        cursors(R"("/b":{"offset":1},"/a":{"offset":2})"),
        cursors(R"("/a":{"offset":1},"/a":{"offset":2})"),
        cursors(R"("/a":{"offset":-1})"),
        cursors(R"("/a":{"offset":18446744073709551616})"),
        cursors(R"("/a":{})"),
        cursors(R"("/a":{"offset":1,"model":"m","codexTotal":{"input":0,"output":0,"cacheWrite":0,"cacheRead":0,"replies":0,"cacheWrite1h":0}})"),
        cursors(R"("/a":{"offset":1,"model":null})"),
        cursors(R"("/a":{"offset":1,"codexTotal":null})"),
        cursors("\"/a\n\":{\"offset\":1}"),
        cursors("\"/\xc3\x28\":{\"offset\":1}"),
        cursors("\"/\xed\xa0\x80\":{\"offset\":1}"),
        cursors("\"/\xff\":{\"offset\":1}"),
        cursors("\"/X\":{\"offset\":1}").replace('X', '\0'),
    };
    for (const QByteArray& other : others) {
        EXPECT_FALSE(handHead(other)) << other.constData();
        // The file around it loads as load() reads it, or not at all.
        const QByteArray whole = other + R"(,"seen":["a"]})";
        if (const std::optional<LedgerData> full = LedgerData::loadAsWritten(whole)) {
            EXPECT_EQ(*full, LedgerData::load(whole)) << other.constData();
        }
    }
}

// Whatever a byte of a written head is changed to, or wherever the head is cut, the reader
// either gives up or reads what the parsed load reads: never anything else, never a crash.
TEST(LedgerHeadDecodingTest, DamagedHeadsGiveUpOrReadAsParsed)
{
    const QByteArray head = headOf(richLedger().encode());
    int readByHand = 0;
    const auto check = [&](const QByteArray& bytes) {
        if (const std::optional<LedgerData> hand = handHead(bytes)) {
            ++readByHand;
            const std::optional<LedgerData> parsed = parsedHead(bytes);
            ASSERT_TRUE(parsed) << bytes.constData();
            EXPECT_EQ(*hand, *parsed) << bytes.constData();
        }
    };
    // Cut at the end of a member that may be left out ("booked" and after), it is a head still.
    for (qsizetype length = 0; length < head.size(); ++length)
        check(head.left(length));
    for (qsizetype at = 0; at < head.size(); ++at) {
        for (const char replacement : {' ', '0', '9', '-', '"', '\\', '{', '}', ',', ':', 'n', 'u', '\x80', '\x01'}) {
            QByteArray changed = head;
            changed[at] = replacement;
            check(changed);
        }
    }
    EXPECT_GT(readByHand, 0); // digits changed into digits, letters in keys and texts
}
