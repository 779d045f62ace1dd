#include "ledgerscan/LedgerData.h"

#include "core/StoredFile.h"
#include "ledgerscan/LedgerDecoding.h"
#include "ledgerscan/LedgerSkim.h"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

TokenTotals& TokenTotals::operator+=(const TokenTotals& other)
{
    input += other.input;
    output += other.output;
    cacheWrite += other.cacheWrite;
    cacheRead += other.cacheRead;
    replies += other.replies;
    cacheWrite1h += other.cacheWrite1h;
    return *this;
}

namespace LedgerDecoding {

void fail(const char* what)
{
    throw DecodingError(QString::fromLatin1(what));
}

} // namespace LedgerDecoding

using LedgerDecoding::fail;

namespace {

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// A signed 64-bit counter: whole numbers only, no double rounding for integers.
qint64 integer(element value)
{
    switch (value.type()) {
    case element_type::INT64:
        return value.get_int64().value_unsafe();
    case element_type::DOUBLE: {
        const double d = value.get_double().value_unsafe();
        if (d != std::floor(d) || d < -9.2e18 || d > 9.2e18)
            fail("number_not_whole");
        return qint64(d);
    }
    default:
        fail("integer_expected");
    }
}

// Optional members: absent and null both give nothing.
std::optional<element> member(object parent, std::string_view key)
{
    element value;
    if (parent.at_key(key).get(value) != simdjson::SUCCESS || value.is_null())
        return std::nullopt;
    return value;
}

object asObject(element value)
{
    object result;
    if (value.get(result) != simdjson::SUCCESS)
        fail("object_expected");
    return result;
}

qint64 counter(object parent, std::string_view key)
{
    const auto value = member(parent, key);
    return value ? integer(*value) : 0;
}

TokenTotals decodeTotals(element value)
{
    const object o = asObject(value);
    TokenTotals t;
    t.input = counter(o, "input");
    t.output = counter(o, "output");
    t.cacheWrite = counter(o, "cacheWrite");
    t.cacheRead = counter(o, "cacheRead");
    t.replies = counter(o, "replies");
    t.cacheWrite1h = counter(o, "cacheWrite1h");
    return t;
}

void decodeStrings(element value, LedgerStringSet& into)
{
    simdjson::dom::array array;
    if (value.get(array) != simdjson::SUCCESS)
        fail("array_expected");
    for (element item : array) {
        std::string_view s;
        if (item.get(s) != simdjson::SUCCESS)
            fail("string_expected");
        into.insert(s);
    }
}

LedgerDay decodeDay(element value)
{
    const object o = asObject(value);
    LedgerDay day;
    if (auto totals = member(o, "totals"))
        day.totals = decodeTotals(*totals);
    if (auto outputs = member(o, "outputByModel")) {
        for (auto field : asObject(*outputs))
            day.outputByModel.insert(day.outputByModel.cend(), text(field.key), integer(field.value));
    }
    if (auto conversations = member(o, "conversations"))
        decodeStrings(*conversations, day.conversations);
    if (auto models = member(o, "byModel")) {
        for (auto field : asObject(*models))
            day.byModel.insert(day.byModel.cend(), text(field.key), decodeTotals(field.value));
    }
    return day;
}

// An unsigned 64-bit number (an offset, a device or inode number); absent: 0.
quint64 unsignedInteger(const std::optional<element>& value)
{
    if (!value)
        return 0;
    if (value->type() == element_type::INT64) {
        const qint64 v = value->get_int64().value_unsafe();
        if (v < 0)
            fail("unsigned_negative");
        return quint64(v);
    }
    if (value->type() != element_type::UINT64)
        fail("unsigned_not_integer");
    return value->get_uint64().value_unsafe();
}

LedgerData::Cursor decodeCursor(element value)
{
    const object o = asObject(value);
    LedgerData::Cursor cursor;
    const auto offset = member(o, "offset");
    if (!offset)
        fail("offset_missing");
    cursor.offset = unsignedInteger(offset);
    if (auto total = member(o, "codexTotal"))
        cursor.codexTotal = decodeTotals(*total);
    if (auto model = member(o, "model")) {
        std::string_view s;
        if (model->get(s) != simdjson::SUCCESS)
            fail("model_not_string");
        cursor.model = text(s);
    }
    // Written since cursors tell which file they are in; an older program passes them over.
    // A pair is the mark of an older program (the time of the last reply counted): a rollout
    // is numbered afresh from its next reading.
    if (auto counted = member(o, "codexCounted")) {
        simdjson::dom::array mark;
        if (counted->get(mark) != simdjson::SUCCESS || (mark.size() != 2 && mark.size() != 3))
            fail("codex_counted_not_mark");
        if (mark.size() == 2) {
            integer(mark.at(0).value_unsafe());
            integer(mark.at(1).value_unsafe());
        } else {
            std::string_view session;
            if (mark.at(0).get(session) != simdjson::SUCCESS)
                fail("codex_counted_session_not_string");
            cursor.codexCounted = LedgerData::Cursor::CodexMark{text(session), integer(mark.at(1).value_unsafe()),
                                                                integer(mark.at(2).value_unsafe())};
        }
    }
    if (auto until = member(o, "codexReplay"))
        cursor.codexReplayUntil = integer(*until);
    if (auto file = member(o, "file")) {
        const object f = asObject(*file);
        LedgerData::Cursor::FileMark mark;
        mark.device = unsignedInteger(member(f, "device"));
        mark.inode = unsignedInteger(member(f, "inode"));
        const auto changed = member(f, "changed");
        mark.changed = changed ? integer(*changed) : 0;
        mark.head = unsignedInteger(member(f, "head"));
        mark.tail = unsignedInteger(member(f, "tail"));
        cursor.file = std::move(mark);
    }
    return cursor;
}

element required(object root, std::string_view key)
{
    element value;
    if (root.at_key(key).get(value) != simdjson::SUCCESS || value.is_null())
        fail("member_missing");
    return value;
}

} // namespace

qint64 LedgerDecoding::version(element value)
{
    if (value.is_null())
        fail("member_missing");
    const qint64 version = integer(value);
    if (version > LedgerData::currentVersion)
        throw StoredFile::Error(StoredFile::Failure::newerVersion);
    if (version < 1)
        fail("file_read_corrupt");
    return version;
}

void LedgerDecoding::days(element value, LedgerData& ledger)
{
    if (value.is_null())
        fail("member_missing");
    for (auto provider : asObject(value)) {
        QMap<QString, LedgerDay>& providerDays = ledger.days[text(provider.key)];
        for (auto day : asObject(provider.value))
            providerDays.insert(providerDays.cend(), text(day.key), decodeDay(day.value));
    }
}

void LedgerDecoding::booked(element value, LedgerData& ledger)
{
    // Absent in a version-2 ledger: nothing recent to grow.
    if (value.is_null())
        return;
    for (auto entry : asObject(value)) {
        const object o = asObject(entry.value);
        LedgerData::Booked booked;
        booked.date = counter(o, "date");
        if (auto tokens = member(o, "tokens"))
            booked.tokens = decodeTotals(*tokens);
        ledger.booked.insert(ledger.booked.cend(), text(entry.key), booked);
    }
}

void LedgerDecoding::notes(object root, LedgerData& ledger)
{
    if (const auto unreadable = member(root, "unreadable")) {
        LedgerStringSet paths;
        decodeStrings(*unreadable, paths);
        ledger.unreadable = paths.values();
    }
    if (const auto rebuiltFrom = member(root, "rebuiltFrom")) {
        std::string_view name;
        if (rebuiltFrom->get(name) != simdjson::SUCCESS)
            fail("string_expected");
        ledger.rebuiltFrom = text(name);
    }
}

void LedgerDecoding::cursors(element value, LedgerData& ledger)
{
    if (value.is_null())
        fail("member_missing");
    // A file as encode() writes it lists the keys in order: each goes in at the end, with no
    // search (a key out of order, or twice, still lands where insert() puts it).
    for (auto cursor : asObject(value))
        ledger.cursors.insert(ledger.cursors.cend(), text(cursor.key), decodeCursor(cursor.value));
}

namespace {

// Adds one counter to the running total, refusing negatives and a total above the limit.
void account(qint64 value, qint64& sum)
{
    if (value < 0 || value > LedgerData::countLimit - sum)
        throw LedgerScanError(LedgerScanFailure::invalidCounts);
    sum += value;
}

void accountTotals(const TokenTotals& t, qint64& sum)
{
    account(t.input, sum);
    account(t.output, sum);
    account(t.cacheRead, sum);
    account(t.cacheWrite, sum);
    account(t.cacheWrite1h, sum);
    account(t.replies, sum);
}

void appendEscaped(QByteArray& out, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    std::size_t plain = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s.data() + plain, qsizetype(i - plain));
        plain = i + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    out.append(s.data() + plain, qsizetype(s.size() - plain));
    out.append('"');
}

template <typename Integer>
void appendNumber(QByteArray& out, Integer value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, qsizetype(end - digits));
}

void appendEscaped(QByteArray& out, const QString& s)
{
    // Most keys are plain ASCII (paths, dates, model ids): written as they are, with no UTF-8
    // copy made first.
    const char16_t* chars = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    bool plain = true;
    for (qsizetype i = 0; i < n && plain; ++i)
        plain = chars[i] >= 0x20 && chars[i] < 0x80 && chars[i] != u'"' && chars[i] != u'\\';
    if (plain) {
        const qsizetype at = out.size();
        out.resize(at + n + 2);
        char* to = out.data() + at;
        *to++ = '"';
        for (qsizetype i = 0; i < n; ++i)
            *to++ = char(chars[i]);
        *to = '"';
        return;
    }
    const QByteArray utf8 = s.toUtf8();
    appendEscaped(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

void appendTotals(QByteArray& out, const TokenTotals& t)
{
    out.append("{\"input\":");
    appendNumber(out, t.input);
    out.append(",\"output\":");
    appendNumber(out, t.output);
    out.append(",\"cacheWrite\":");
    appendNumber(out, t.cacheWrite);
    out.append(",\"cacheRead\":");
    appendNumber(out, t.cacheRead);
    out.append(",\"replies\":");
    appendNumber(out, t.replies);
    out.append(",\"cacheWrite1h\":");
    appendNumber(out, t.cacheWrite1h);
    out.append('}');
}

// Whether appendEscaped writes the bytes as they are.
bool isPlain(std::string_view s)
{
    static constexpr std::array<bool, 256> escaped = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 0x20; ++c)
            table[std::size_t(c)] = true;
        table['"'] = table['\\'] = true;
        return table;
    }();
    bool any = false;
    for (const char c : s)
        any |= escaped[static_cast<unsigned char>(c)];
    return !any;
}

// The seen ids of a first pass are a few MiB, mostly plain: room is made for them all at once
// and each plain one is copied whole.
void appendStrings(QByteArray& out, const LedgerStringSet& set)
{
    qsizetype room = 2; // the brackets
    for (qsizetype i = 0; i < set.size(); ++i)
        room += qsizetype(set.at(i).size()) + 3; // quotes and comma
    qsizetype used = out.size();
    out.resize(used + room);
    char* to = out.data() + used;
    *to++ = '[';
    room -= 1;
    for (qsizetype i = 0; i < set.size(); ++i) {
        const std::string_view s = set.at(i);
        room -= qsizetype(s.size()) + 3;
        if (i)
            *to++ = ',';
        if (isPlain(s)) {
            *to++ = '"';
            std::memcpy(to, s.data(), s.size());
            to += s.size();
            *to++ = '"';
            continue;
        }
        out.resize(to - out.data());
        appendEscaped(out, s);
        used = out.size();
        out.resize(used + room + 1);
        to = out.data() + used;
    }
    *to++ = ']';
    out.resize(to - out.data());
}

// A JSON object of a map's entries in key order: each key, then its value as `value` writes it.
template <typename Map, typename WriteValue>
void appendMap(QByteArray& out, const Map& map, WriteValue&& value)
{
    out.append('{');
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it != map.cbegin())
            out.append(',');
        appendEscaped(out, it.key());
        out.append(':');
        value(it.value());
    }
    out.append('}');
}

void appendDay(QByteArray& out, const LedgerDay& day)
{
    out.append("{\"totals\":");
    appendTotals(out, day.totals);
    out.append(",\"outputByModel\":");
    appendMap(out, day.outputByModel, [&](qint64 output) { appendNumber(out, output); });
    out.append(",\"conversations\":");
    appendStrings(out, day.conversations);
    out.append(",\"byModel\":");
    appendMap(out, day.byModel, [&](const TokenTotals& totals) { appendTotals(out, totals); });
    out.append('}');
}

void appendCursor(QByteArray& out, const LedgerData::Cursor& cursor)
{
    out.append("{\"offset\":");
    appendNumber(out, cursor.offset);
    if (cursor.codexTotal) {
        out.append(",\"codexTotal\":");
        appendTotals(out, *cursor.codexTotal);
    }
    if (cursor.model) {
        out.append(",\"model\":");
        appendEscaped(out, *cursor.model);
    }
    if (cursor.codexCounted) {
        out.append(",\"codexCounted\":[");
        appendEscaped(out, cursor.codexCounted->session);
        out.append(',');
        appendNumber(out, cursor.codexCounted->read);
        out.append(',');
        appendNumber(out, cursor.codexCounted->counted);
        out.append(']');
    }
    if (cursor.codexReplayUntil) {
        out.append(",\"codexReplay\":");
        appendNumber(out, *cursor.codexReplayUntil);
    }
    if (cursor.file) {
        out.append(",\"file\":{\"device\":");
        appendNumber(out, cursor.file->device);
        out.append(",\"inode\":");
        appendNumber(out, cursor.file->inode);
        out.append(",\"changed\":");
        appendNumber(out, cursor.file->changed);
        out.append(",\"head\":");
        appendNumber(out, cursor.file->head);
        out.append(",\"tail\":");
        appendNumber(out, cursor.file->tail);
        out.append('}');
    }
    out.append('}');
}

} // namespace

LedgerData LedgerData::load(const QByteArray& bytes)
{
    return decode(bytes);
}

LedgerData LedgerData::loadWithoutSeen(const QByteArray& bytes, SeenText* seen)
{
    return LedgerSkim::load(bytes, seen);
}

void LedgerData::loadSeen(const SeenText& seen, LedgerStringSet& into)
{
    LedgerSkim::loadSeen(seen, into);
}

LedgerData LedgerData::decode(const QByteArray& bytes)
{
    simdjson::dom::parser parser;
    // The stored-file reader leaves room for the parser's padding; other bytes are copied.
    std::optional<simdjson::padded_string> padded;
    const bool roomy = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    if (!roomy)
        padded.emplace(bytes.constData(), std::size_t(bytes.size()));
    element rootElement;
    const auto parsed = roomy ? parser.parse(bytes.constData(), std::size_t(bytes.size()), false) : parser.parse(*padded);
    if (parsed.get(rootElement) != simdjson::SUCCESS)
        fail("not_json");
    object root;
    if (rootElement.get(root) != simdjson::SUCCESS)
        fail("root_not_object");

    LedgerData ledger;
    ledger.version = LedgerDecoding::version(required(root, "version"));
    LedgerDecoding::days(required(root, "days"), ledger);
    LedgerDecoding::cursors(required(root, "cursors"), ledger);
    if (const auto booked = member(root, "booked"))
        LedgerDecoding::booked(*booked, ledger);
    LedgerDecoding::notes(root, ledger);
    const element seen = required(root, "seen");
    simdjson::dom::array seenArray;
    if (seen.get(seenArray) == simdjson::SUCCESS) {
        // The texts cannot be longer than the file; untouched reserved pages cost nothing.
        ledger.seen.reserve(qsizetype(seenArray.size()), bytes.size());
    }
    decodeStrings(seen, ledger.seen);

    ledger.validate();
    return ledger;
}

void LedgerData::validate() const
{
    qint64 sum = 0;
    for (const auto& providerDays : days) {
        for (const LedgerDay& day : providerDays) {
            accountTotals(day.totals, sum);
            for (qint64 output : day.outputByModel)
                account(output, sum);
            for (const TokenTotals& model : day.byModel)
                accountTotals(model, sum);
        }
    }
    for (const Cursor& cursor : cursors) {
        if (cursor.codexTotal)
            accountTotals(*cursor.codexTotal, sum);
    }
    // What a reply was counted with is in the days already: each count only within a reply's range.
    for (const Booked& entry : booked) {
        for (const qint64 count : {entry.tokens.input, entry.tokens.output, entry.tokens.cacheWrite,
                                   entry.tokens.cacheRead, entry.tokens.replies, entry.tokens.cacheWrite1h}) {
            if (count < 0 || count > replyCountLimit)
                throw LedgerScanError(LedgerScanFailure::invalidCounts);
        }
    }
}

LedgerData::Encoded LedgerData::encodeInPieces() const
{
    Encoded encoded;
    QByteArray& out = encoded.head;
    const std::optional<std::string_view> base = seen.base();
    // Room for the whole text at once, generously: space reserved and never written costs no
    // memory, while growing a large buffer copies it into fresh pages.
    qsizetype room = 4096 + (base ? 0 : seen.size() * 64);
    room += booked.size() * 256;
    for (auto cursor = cursors.cbegin(); cursor != cursors.cend(); ++cursor)
        room += cursor.key().size() * 3 + 256 + (cursor->model ? cursor->model->size() * 3 : 0);
    for (const auto& providerDays : days) {
        for (const LedgerDay& day : providerDays)
            room += 512 + day.outputByModel.size() * 256 + day.byModel.size() * 384 + day.conversations.size() * 128;
    }
    out.reserve(room);
    out.append("{\"version\":");
    appendNumber(out, version);
    out.append(",\"days\":");
    appendMap(out, days, [&](const QMap<QString, LedgerDay>& providerDays) {
        appendMap(out, providerDays, [&](const LedgerDay& day) { appendDay(out, day); });
    });
    out.append(",\"cursors\":");
    appendMap(out, cursors, [&](const Cursor& cursor) { appendCursor(out, cursor); });
    out.append(",\"booked\":");
    appendMap(out, booked, [&](const Booked& entry) {
        out.append("{\"date\":");
        appendNumber(out, entry.date);
        out.append(",\"tokens\":");
        appendTotals(out, entry.tokens);
        out.append('}');
    });
    if (!unreadable.isEmpty()) {
        out.append(",\"unreadable\":[");
        for (qsizetype i = 0; i < unreadable.size(); ++i) {
            if (i)
                out.append(',');
            appendEscaped(out, unreadable.at(i));
        }
        out.append(']');
    }
    if (rebuiltFrom) {
        out.append(",\"rebuiltFrom\":");
        appendEscaped(out, *rebuiltFrom);
    }
    out.append(",\"seen\":");
    if (!base) {
        appendStrings(out, seen);
        out.append('}');
        return encoded;
    }
    // The stored array as it lies, then the ids added since, as appendStrings would write them.
    encoded.base = QByteArrayView(base->data(), qsizetype(base->size()) - 1);
    bool first = base->size() == 2;
    for (qsizetype i = 0; i < seen.ownSize(); ++i) {
        if (!std::exchange(first, false))
            encoded.tail.append(',');
        appendEscaped(encoded.tail, seen.ownAt(i));
    }
    encoded.tail.append("]}");
    return encoded;
}

bool LedgerData::Encoded::equals(QByteArrayView bytes) const
{
    return bytes.size() == size() && bytes.first(head.size()) == head
        && bytes.sliced(head.size(), base.size()) == base && bytes.last(tail.size()) == tail;
}

QByteArray LedgerData::Encoded::joined() const
{
    if (base.isEmpty() && tail.isEmpty())
        return head;
    QByteArray bytes;
    bytes.reserve(size());
    bytes.append(head).append(base).append(tail);
    return bytes;
}

QByteArray LedgerData::encode() const
{
    return encodeInPieces().joined();
}

std::optional<LedgerData> LedgerData::loadAsWritten(const QByteArray& bytes)
{
    // encode() ends the file with the seen array: find where it starts, the last
    // ',"seen":[' (no array that baseOf takes can hold one: a quote in it is always next to
    // a comma or a bracket).
    static constexpr std::string_view seenMember = ",\"seen\":[";
    const std::string_view all(bytes.constData(), std::size_t(bytes.size()));
    if (!all.ends_with("]}"))
        return std::nullopt;
    std::size_t bracket = all.size();
    std::size_t at = std::string_view::npos;
    while (bracket > 0) {
        const void* found = ::memrchr(all.data(), '[', bracket);
        if (!found)
            return std::nullopt;
        bracket = std::size_t(static_cast<const char*>(found) - all.data());
        if (bracket >= seenMember.size() - 1 && all.substr(bracket - (seenMember.size() - 1), seenMember.size()) == seenMember) {
            at = bracket - (seenMember.size() - 1);
            break;
        }
    }
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view array = all.substr(at + seenMember.size() - 1, all.size() - 1 - (at + seenMember.size() - 1));
    std::optional<LedgerStringSet> seenBase = LedgerStringSet::baseOf(bytes, array);
    if (!seenBase)
        return std::nullopt;
    // The bytes before the array, as encoding writes them, are read where they lie.
    if (std::optional<LedgerData> ledger = LedgerDecoding::headAsWritten(all.substr(0, at))) {
        try {
            ledger->validate();
        } catch (const LedgerScanError&) {
            return std::nullopt;
        }
        ledger->seen = std::move(*seenBase);
        return ledger;
    }
    // Other bytes: the rest, closed with an empty seen array, decodes as the whole file would
    // if it is one object whose only seen member is the one found; then the whole file is
    // that object with the array in place of the empty one. It is small: it is parsed whole.
    static constexpr std::string_view closing = ",\"seen\":[]}";
    QByteArray rest;
    rest.reserve(qsizetype(at + closing.size() + simdjson::SIMDJSON_PADDING));
    rest.append(bytes.constData(), qsizetype(at)).append(closing.data(), qsizetype(closing.size()));
    try {
        simdjson::dom::parser parser;
        element rootElement;
        object root;
        if (parser.parse(rest.constData(), std::size_t(rest.size()), false).get(rootElement) != simdjson::SUCCESS
            || rootElement.get(root) != simdjson::SUCCESS)
            return std::nullopt;
        int seenMembers = 0;
        for (const auto field : root)
            seenMembers += field.key == "seen";
        if (seenMembers != 1)
            return std::nullopt;
        LedgerData ledger;
        ledger.version = LedgerDecoding::version(required(root, "version"));
        LedgerDecoding::days(required(root, "days"), ledger);
        LedgerDecoding::cursors(required(root, "cursors"), ledger);
        if (const auto booked = member(root, "booked"))
            LedgerDecoding::booked(*booked, ledger);
        LedgerDecoding::notes(root, ledger);
        ledger.validate();
        ledger.seen = std::move(*seenBase);
        return ledger;
    } catch (...) {
        return std::nullopt;
    }
}

void LedgerData::save(const QString& path) const
{
    validate();
    StoredFile::ensureFolderOf(path);
    const QByteArray bytes = encode();
    if (bytes.size() > sizeCap)
        throw StoredFile::Error(StoredFile::Failure::tooLarge);
    StoredFile::write(path, bytes);
}
