#include "ledgerscan/LedgerData.h"
#include "ledgerscan/LedgerPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

template <typename Failure>
std::optional<Failure> failureOf(const QByteArray& bytes)
{
    try {
        LedgerData::load(bytes);
    } catch (const FailureError<Failure>& error) {
        return error.failure();
    } catch (...) {
    }
    return std::nullopt;
}

bool isDecodingError(const QByteArray& bytes)
{
    try {
        LedgerData::load(bytes);
    } catch (const DecodingError&) {
        return true;
    } catch (...) {
    }
    return false;
}

QByteArray withDay(const char* day)
{
    return QByteArray(R"({"version":2,"days":{"claude":{"2025-01-02":)") + day + R"(}},"cursors":{},"seen":[]})";
}

} // namespace

TEST(LedgerDataTest, RoundTripKeepsEveryFieldAndSixtyFourBitCounters)
{
    LedgerData ledger;
    LedgerDay day;
    day.totals = {999'999'999'999'901, 2, 3, 4, 5, 6}; // near the 10^15 ceiling, kept exactly
    day.outputByModel.insert("claude-opus-4-1", 2);
    day.conversations.insert(QStringLiteral("claude:a\"b\\c"));
    day.byModel.insert("claude-opus-4-1@long", {1, 2, 3, 4, 5, 6});
    ledger.days["claude"]["2025-01-02"] = day;
    ledger.cursors.insert("/h/.codex/sessions/x.jsonl", {18'446'744'073'709'551'615ull, TokenTotals{1, 1, 0, 1, 0, 0}, QStringLiteral("gpt-5.5")});
    ledger.cursors.insert("/h/.claude/projects/p/y.jsonl", {42, std::nullopt, std::nullopt});
    // Which file a cursor was read in, and the last Codex reply counted from it.
    ledger.cursors.insert("/h/.codex/sessions/z.jsonl",
                          {7, TokenTotals{1, 2, 0, 3, 0, 0}, QStringLiteral("gpt-5.5"),
                           LedgerData::Cursor::CodexMark{QStringLiteral("0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"), 7, 9},
                           1'740'826'202'123,
                           LedgerData::Cursor::FileMark{65024, 18'446'744'073'709'551'615ull, 1'797'535'984'107'412'078,
                                                        0x48465fb9539e8afc, 18'446'744'073'709'551'614ull}});
    ledger.seen.insert(QStringLiteral("msg_1"));
    ledger.seen.insert(QStringLiteral("req_\u00e9\n"));
    ledger.booked.insert(QStringLiteral("req_\u00e9\n"), {1'765'000'000, TokenTotals{3, 299, 7, 1000, 1, 7}});
    ledger.unreadable = {QStringLiteral("/h/.claude/projects/p/\u00e9.jsonl")};
    ledger.rebuiltFrom = QStringLiteral("ledger-2026-12-17T10-00-00Z-0A1B.json");

    const QByteArray bytes = ledger.encode();
    const LedgerData back = LedgerData::load(bytes);
    EXPECT_EQ(back, ledger);
    EXPECT_EQ(back.encode(), bytes);
    EXPECT_TRUE(bytes.contains(R"("/h/.claude/projects/p/y.jsonl":{"offset":42})")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\"input\":999999999999901"));
    // The file as written is also read straight from its bytes, to the same ledger (when its
    // seen ids need no escapes).
    LedgerData plain = ledger;
    plain.seen = {};
    plain.seen.insert(QStringLiteral("msg_1"));
    plain.booked.clear();
    const std::optional<LedgerData> asWritten = LedgerData::loadAsWritten(plain.encode());
    ASSERT_TRUE(asWritten);
    EXPECT_EQ(*asWritten, plain);
    EXPECT_TRUE(bytes.contains(R"("codexCounted":["0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b",7,9],"codexReplay":1740826202123,"file":{"device":65024,"inode":18446744073709551615,)"))
        << bytes.constData();
}

TEST(LedgerDataTest, VersionGate)
{
    EXPECT_EQ(failureOf<StoredFile::Failure>(R"({"version":4,"days":"nonsense"})"), StoredFile::Failure::newerVersion);
    EXPECT_TRUE(isDecodingError(R"({"version":0,"days":{},"cursors":{},"seen":[]})"));
    EXPECT_TRUE(isDecodingError(R"({"version":-1,"days":{},"cursors":{},"seen":[]})"));
    EXPECT_EQ(LedgerData::load(R"({"version":1,"days":{},"cursors":{},"seen":[]})").version, 1);
}

TEST(LedgerDataTest, DecodingRules)
{
    // Each root member is required.
    EXPECT_TRUE(isDecodingError(R"({"version":2,"days":{},"cursors":{}})"));
    EXPECT_TRUE(isDecodingError(R"({"version":2,"days":{},"seen":[]})"));
    EXPECT_TRUE(isDecodingError(R"({"days":{},"cursors":{},"seen":[]})"));
    EXPECT_TRUE(isDecodingError("not json"));
    // Wrong types and out-of-range counters.
    EXPECT_TRUE(isDecodingError(withDay(R"({"totals":{"input":"1"}})")));
    EXPECT_TRUE(isDecodingError(withDay(R"({"totals":{"input":1.5}})")));
    EXPECT_TRUE(isDecodingError(withDay(R"({"totals":{"input":9223372036854775808}})")));
    EXPECT_TRUE(isDecodingError(R"({"version":2,"days":{},"cursors":{"/a":{"offset":null}},"seen":[]})"));
    EXPECT_TRUE(isDecodingError(R"({"version":2,"days":{},"cursors":{"/a":{}},"seen":[]})"));

    // Empty day, partial totals, null model, unknown members.
    const LedgerData empty = LedgerData::load(withDay("{}"));
    EXPECT_EQ(empty.days["claude"]["2025-01-02"], LedgerDay{});
    const LedgerData partial = LedgerData::load(withDay(R"({"totals":{"output":7},"extra":1})"));
    EXPECT_EQ(partial.days["claude"]["2025-01-02"].totals, (TokenTotals{0, 7, 0, 0, 0, 0}));
    EXPECT_TRUE(partial.encode().contains(R"("totals":{"input":0,"output":7,"cacheWrite":0,"cacheRead":0,"replies":0,"cacheWrite1h":0})"));
    EXPECT_FALSE(partial.encode().contains("extra"));
    const LedgerData cursor = LedgerData::load(R"({"version":2,"days":{},"cursors":{"/a":{"offset":5,"model":null}},"seen":[],"more":{}})");
    EXPECT_EQ(cursor.cursors["/a"], (LedgerData::Cursor{5, std::nullopt, std::nullopt}));
    EXPECT_EQ(cursor.encode(), R"({"version":2,"days":{},"cursors":{"/a":{"offset":5}},"booked":{},"seen":[]})");
}

namespace {

// How a load ends: "ok", or the kind of failure it throws.
template <typename Load>
std::string outcome(Load load)
{
    try {
        load();
        return "ok";
    } catch (const DecodingError&) {
        return "decoding";
    } catch (const StoredFile::Error& error) {
        return error.failure() == StoredFile::Failure::newerVersion ? "newerVersion" : "stored";
    } catch (const LedgerScanError&) {
        return "invalidCounts";
    } catch (...) {
        return "other";
    }
}

} // namespace

// A pass that finds nothing new reads the ledger without its seen set; it must refuse exactly
// what a full load refuses, with the same failure, and read the same days and cursors.
TEST(LedgerDataTest, LoadingWithoutTheSeenSetFailsAsAFullLoad)
{
    const QByteArray day = R"("days":{"claude":{"2025-01-02":{"totals":{"output":7},"byModel":{"m":{"input":1}},"conversations":["claude:a"]}}})";
    const QByteArray cursors = R"("cursors":{"/h/a b.jsonl":{"offset":42},"/h/c.jsonl":{"offset":9,"codexTotal":{"input":3},"model":"gpt"}})";
    const auto ledger = [&](const QByteArray& seen, const QByteArray& extra = {}) -> QByteArray {
        return "{\"version\":2," + day + "," + cursors + ",\"seen\":" + seen + extra + "}";
    };
    const QList<QByteArray> cases{
        ledger(R"(["msg_1","req_2","esc\u00e9\"q","\u00e9"])"),
        ledger(R"([ "a" ,"b\u0041","a",
                  "c\\d\\" , "bA","\"",""])"),
        ledger("[]", R"(,"extra":{"a":[1,2.5,true,null,"x"]},"version":7,"seen":[1])"),
        // What version 3 adds, and its wrong shapes.
        ledger(R"(["msg_1"])", R"(,"booked":{"msg_1":{"date":1765000000,"tokens":{"output":299,"replies":1}}},"unreadable":["/h/x.jsonl"],"rebuiltFrom":"ledger-a.json")"),
        ledger("[]", R"(,"booked":null,"unreadable":null,"rebuiltFrom":null)"),
        ledger("[]", R"(,"booked":{"m":{"tokens":{"output":-1}}})"),
        ledger("[]", R"(,"booked":{"m":{"tokens":{"output":1000000000001}}})"),
        ledger("[]", R"(,"booked":{"m":[]})"),
        ledger("[]", R"(,"unreadable":["a",1])"),
        ledger("[]", R"(,"rebuiltFrom":5)"),
        R"({"vers\u0069on":2,"days":{},"cursors":{},"seen":[]})",
        // Bad JSON anywhere, whatever the version.
        ledger(R"(["a" "b"])"),
        ledger(R"(["a\q"])"),
        ledger("[\"a\x01\"]"),
        ledger("[\"a\xff\"]"),
        ledger(R"(["a"])", R"(,"extra":01)"),
        ledger(R"(["a"])", R"(,"extra":{"x":[1,]})"),
        ledger(R"(["a"])", " x"),
        ledger(R"(["a"])") + "x",
        R"({"version":4,"days":{"a":[}},"cursors":{},"seen":[]})",
        R"({"seen":["a\z"],"version":4})",
        "",
        "[]",
        "not json",
        // The version first, then the members' shapes, then the counters.
        R"({"version":4,"days":"nonsense"})",
        R"({"seen":[1],"days":[],"version":4})",
        R"({"version":0,"days":{},"cursors":{},"seen":[]})",
        R"({"version":"2","days":{},"cursors":{},"seen":[]})",
        R"({"version":2.0,"days":{},"cursors":{},"seen":[]})",
        R"({"version":2,"days":{},"cursors":{}})",
        ledger("null"),
        ledger("{}"),
        ledger(R"(["a",["b"]])"),
        ledger(R"(["a",null])"),
        R"({"version":2,"days":{"c":{"d":null}},"cursors":{},"seen":[]})",
        R"({"version":2,"days":{},"cursors":{"/a":{"offset":-1}},"seen":[]})",
        R"({"version":2,"days":{"c":{"d":{"totals":{"input":-1}}}},"cursors":{},"seen":[]})",
        R"({"version":2,"days":{"c":{"d":{"totals":{"input":-1}}}},"cursors":{},"seen":[1]})",
        R"({"version":2,"days":{},"cursors":{"/a":{"offset":1,"codexTotal":{"output":1000000000000001}}},"seen":[]})",
    };
    for (const QByteArray& bytes : cases) {
        for (const bool padded : {false, true}) {
            QByteArray input = bytes;
            if (padded)
                input.reserve(input.size() + 64);
            const std::string full = outcome([&] { LedgerData::load(input); });
            EXPECT_EQ(outcome([&] { LedgerData::loadWithoutSeen(input); }), full) << bytes.constData();
            if (full != "ok")
                continue;
            const LedgerData loaded = LedgerData::load(input);
            LedgerData::SeenText seen;
            LedgerData lean = LedgerData::loadWithoutSeen(input, &seen);
            EXPECT_EQ(lean.version, loaded.version);
            EXPECT_EQ(lean.days, loaded.days);
            EXPECT_EQ(lean.cursors, loaded.cursors);
            EXPECT_EQ(lean.booked, loaded.booked);
            EXPECT_EQ(lean.unreadable, loaded.unreadable);
            EXPECT_EQ(lean.rebuiltFrom, loaded.rebuiltFrom);
            EXPECT_TRUE(lean.seen.isEmpty());
            // The seen ids read later come out as a full load reads them, in the same order.
            LedgerData::loadSeen(seen, lean.seen);
            EXPECT_EQ(lean.seen.values(), loaded.seen.values()) << bytes.constData();
            EXPECT_EQ(lean.encode(), loaded.encode());
        }
    }
    EXPECT_EQ(outcome([&] { LedgerData::loadWithoutSeen(cases[0]); }), "ok");
}

TEST(LedgerDataTest, InvariantsCountEveryCounterOnce)
{
    // 10^15 in total passes; one token more, or a single -1, fails.
    const auto ledgerWith = [](qint64 last) -> QByteArray {
        return QByteArray(R"({"version":2,"days":{"codex":{"2025-01-02":{"totals":{"input":500000000000000},"outputByModel":{"m":499999999999999}}}},"cursors":{"/a":{"offset":99999999999999999,"codexTotal":{"cacheRead":)")
               + QByteArray::number(last) + "}}},\"seen\":[]}";
    };
    EXPECT_NO_THROW(LedgerData::load(ledgerWith(1)));
    EXPECT_EQ(failureOf<LedgerScanFailure>(ledgerWith(2)), LedgerScanFailure::invalidCounts);
    EXPECT_EQ(failureOf<LedgerScanFailure>(withDay(R"({"byModel":{"m":{"replies":-1}}})")), LedgerScanFailure::invalidCounts);

    LedgerData ledger;
    ledger.days["claude"]["2025-01-01"].totals.input = -1;
    EXPECT_THROW(ledger.validate(), LedgerScanError);
}

TEST(LedgerDataTest, SaveWritesAtomicallyWithPrivateModes)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Ledger/ledger.json";
    LedgerData ledger;
    ledger.seen.insert(QStringLiteral("msg_1"));
    ledger.save(path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), ledger.encode());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/Ledger").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(QDir(dir.path() + "/Ledger").entryList(QDir::Files), QStringList{"ledger.json"});

    ledger.days["claude"]["2025-01-01"].totals.input = -1;
    EXPECT_THROW(ledger.save(path), LedgerScanError);
    file.seek(0);
    EXPECT_EQ(LedgerData::load(file.readAll()).seen.size(), 1);
}

TEST(LedgerStringSetTest, KeepsFirstInsertionOrderThroughGrowth)
{
    LedgerStringSet set;
    for (int i = 0; i < 100'000; ++i)
        ASSERT_TRUE(set.insert(std::string_view(QByteArray::number(i * 7919 % 100'000).constData())));
    EXPECT_FALSE(set.insert(QStringLiteral("42")));
    EXPECT_EQ(set.size(), 100'000);
    EXPECT_EQ(set.at(1), "7919");
    EXPECT_TRUE(set.contains(QStringLiteral("99999")));
    EXPECT_FALSE(set.contains(QStringLiteral("100000")));
    EXPECT_TRUE(set.insert(QString::fromUtf8("a\0b", 3)));
    EXPECT_TRUE(set.insert(QStringLiteral("a")));
    EXPECT_EQ(set.at(100'000).size(), 3u);

    LedgerStringSet reordered;
    for (qsizetype i = set.size() - 1; i >= 0; --i)
        reordered.insert(set.at(i));
    EXPECT_EQ(reordered, set);
    reordered.insert(QStringLiteral("extra"));
    EXPECT_NE(reordered, set);
}

// A stored seen array is taken as a set's base only in the exact form encoding writes; the
// set then answers, adds and lists as if every stored id had been inserted in order.
TEST(LedgerStringSetTest, ABaseIsTheStoredArrayLeftAsItLies)
{
    const struct {
        const char* array;
        qsizetype size; // -1: refused
    } arrays[] = {
        {"[]", 0},
        {R"(["a"])", 1},
        {R"(["msg_1","req:2","é[x]",""])", 4},
        {R"([ "a"])", -1},
        {R"(["a" ,"b"])", -1},
        {R"(["a",])", -1},
        {R"([,"a"])", -1},
        {R"(["a","b)", -1},
        {R"(["a",1])", -1},
        {R"(["a\"b"])", -1},
        {"[\"a\tb\"]", -1},
        {"[\"\xc3\"]", -1},
        {R"({"a":1})", -1},
    };
    for (const auto& c : arrays) {
        const QByteArray bytes(c.array);
        const auto set = LedgerStringSet::baseOf(bytes, std::string_view(bytes.constData(), std::size_t(bytes.size())));
        EXPECT_EQ(set ? set->size() : -1, c.size) << c.array;
    }

    const QByteArray stored(R"(["msg_1","msg_2","msg_3","req:4"])");
    const auto fresh = [&] { return *LedgerStringSet::baseOf(stored, std::string_view(stored.constData(), std::size_t(stored.size()))); };
    LedgerStringSet filed;
    for (const char* id : {"msg_1", "msg_2", "msg_3", "req:4"})
        filed.insert(std::string_view(id));

    LedgerStringSet set = fresh();
    set.lookUpInBase(LedgerStringSet{QStringLiteral("msg_2"), QStringLiteral("msg_9"), QStringLiteral("msg_")});
    EXPECT_FALSE(set.insert(std::string_view("msg_2")));
    EXPECT_TRUE(set.insert(std::string_view("msg_9")));
    EXPECT_FALSE(set.insert(std::string_view("msg_9")));
    EXPECT_FALSE(set.insert(std::string_view("req:4"))); // not looked up beforehand: read for itself
    EXPECT_TRUE(set.contains(std::string_view("msg_3")));
    EXPECT_FALSE(set.contains(std::string_view("msg_")));
    EXPECT_TRUE(set.insert(std::string_view("msg_")));
    EXPECT_EQ(set.size(), 6);
    ASSERT_TRUE(set.base());
    EXPECT_EQ(set.ownSize(), 2);
    filed.insert(std::string_view("msg_9"));
    filed.insert(std::string_view("msg_"));
    EXPECT_EQ(set.values(), filed.values()); // the stored ids first, in their order
    EXPECT_FALSE(set.base());

    // Many lookups file the base once, and nothing changes for the caller.
    LedgerStringSet busy = fresh();
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(busy.insert(std::string_view(QByteArray("new_" + QByteArray::number(i)).constData())));
    EXPECT_FALSE(busy.base());
    EXPECT_FALSE(busy.insert(std::string_view("msg_1")));
    EXPECT_EQ(busy.size(), 44);
    EXPECT_EQ(fresh(), (LedgerStringSet{QStringLiteral("req:4"), QStringLiteral("msg_3"), QStringLiteral("msg_2"), QStringLiteral("msg_1")}));
}

// A ledger file as encoding writes it loads to the ledger a full load gives, with its seen ids
// left as stored, and after the same changes both write the same bytes. Any other layout is
// left to the full load, which keeps its own answer, a failure included.
TEST(LedgerDataTest, ALedgerAsWrittenLoadsAndWritesAsAFullLoad)
{
    LedgerData ledger;
    ledger.days["claude"]["2025-01-02"].totals.output = 7;
    ledger.days["claude"]["2025-01-02"].conversations.insert(QStringLiteral("claude:c\"1"));
    ledger.cursors.insert(R"(/h/.claude/projects/p/"seen":[x].jsonl)", {42, std::nullopt, std::nullopt});
    for (const char* id : {"msg_1", "msg_2:req_2", "msg_[3]"})
        ledger.seen.insert(std::string_view(id));
    const QByteArray bytes = ledger.encode();

    const std::optional<LedgerData> asWritten = LedgerData::loadAsWritten(bytes);
    ASSERT_TRUE(asWritten);
    ASSERT_TRUE(asWritten->seen.base());
    LedgerData fast = *asWritten;
    EXPECT_EQ(asWritten->encode(), bytes);
    EXPECT_EQ(*asWritten, LedgerData::load(bytes)); // compares every id: files the base

    LedgerData full = LedgerData::load(bytes);
    for (LedgerData* l : {&fast, &full}) {
        for (const char* id : {"msg_2:req_2", "msg_4", "msg_\"5\\"})
            l->seen.insert(std::string_view(id));
        l->cursors[R"(/h/.claude/projects/p/"seen":[x].jsonl)"].offset = 99;
    }
    ASSERT_TRUE(fast.seen.base());
    const LedgerData::Encoded pieces = fast.encodeInPieces();
    EXPECT_EQ(pieces.joined(), full.encode());
    EXPECT_TRUE(pieces.equals(full.encode()));
    EXPECT_FALSE(pieces.equals(bytes));
    EXPECT_EQ(LedgerData::load(pieces.joined()), full);

    // An empty stored array, and one the new ids follow.
    LedgerData empty;
    const std::optional<LedgerData> emptyAsWritten = LedgerData::loadAsWritten(empty.encode());
    ASSERT_TRUE(emptyAsWritten);
    LedgerData grown = *emptyAsWritten;
    grown.seen.insert(std::string_view("msg_1"));
    grown.seen.insert(std::string_view("msg_2"));
    EXPECT_EQ(grown.encodeInPieces().joined(), R"({"version":3,"days":{},"cursors":{},"booked":{},"seen":["msg_1","msg_2"]})");

    const QByteArray others[] = {
        R"({"version":2,"days":{},"cursors":{},"seen":["a"]} )",
        R"({"version":2,"days":{},"cursors":{},"seen":["a", "b"]})",
        R"({"version":2,"days":{},"cursors":{},"seen":["a\u0062"]})",
        R"({"version":2,"days":{},"seen":["a"],"cursors":{}})",
        R"({"version":2,"seen":["b"],"days":{},"cursors":{},"seen":["a"]})",
        R"({"version":2,"days":{},"cursors":{"x":{}},"seen":["a"]})",
        R"({"version":4,"days":{},"cursors":{},"seen":["a"]})",
        R"({"version":2,"days":{},"cursors":{},"seen":["a"]]})",
        R"({"version":2,"days":{},"cursors":{},"seen":["a"]}})",
        R"({"version":2,"days":{},"cursors":{}],"seen":["a"]})",
        R"({"version":2,"days":{},"cursors":{},"n":[{"a":1,"seen":["a"]}]})",
        R"([abcdef["a"]})",
    };
    for (const QByteArray& other : others)
        EXPECT_FALSE(LedgerData::loadAsWritten(other)) << other.constData();
    EXPECT_EQ(LedgerData::load(others[4]).seen.values(), QStringList{"b"});
}
