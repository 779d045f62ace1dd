#include "ledger/scan/LedgerData.h"

#include "ledger/scan/LedgerDecoding.h"

#include <simdjson.h>

#include <cstring>
#include <optional>

// Loading without the seen set. Most of a ledger's bytes are its seen ids; a full parse copies
// every one of them into the parser's own buffers, so the root and the seen array are walked
// in place (simdjson's on-demand API) and only the other members, a small part of the file,
// are parsed whole and decoded by the same code as a full load. The outcome for any bytes is
// the full load's: a JSON error anywhere first, then the version, then the members' shapes,
// then the counters' invariants.

using LedgerDecoding::fail;
namespace ondemand = simdjson::ondemand;

namespace {

void check(simdjson::error_code error)
{
    if (error != simdjson::SUCCESS)
        fail("not_json");
}

// The JSON text of a value, which the walk then passes over. Nothing in it is checked yet.
std::string_view rawValue(ondemand::value& value)
{
    ondemand::json_type type;
    check(value.type().get(type));
    std::string_view raw;
    if (type == ondemand::json_type::object) {
        ondemand::object object;
        check(value.get_object().get(object));
        check(object.raw_json().get(raw));
    } else if (type == ondemand::json_type::array) {
        ondemand::array array;
        check(value.get_array().get(array));
        check(array.raw_json().get(raw));
    } else {
        raw = value.raw_json_token();
    }
    return raw;
}

// A member's text parsed whole, so that everything in it is checked as a full load checks it.
// The text lies inside the padded input, so the parser may read past its end without a copy.
class Parsed {
public:
    explicit Parsed(std::string_view raw)
    {
        check(m_parser.parse(raw.data(), raw.size(), false).get(m_root));
    }
    simdjson::dom::element root() const { return m_root; }

private:
    simdjson::dom::parser m_parser;
    simdjson::dom::element m_root;
};

// Walks the seen array in place, counting its texts. Throws for bad JSON; false when it is not
// an array of texts.
bool skimStrings(ondemand::value& value, qsizetype& count)
{
    ondemand::json_type type;
    check(value.type().get(type));
    if (type != ondemand::json_type::array) {
        Parsed{rawValue(value)};
        return false;
    }
    ondemand::array array;
    check(value.get_array().get(array));
    bool texts = true;
    for (auto entry : array) {
        ondemand::value item;
        check(std::move(entry).get(item));
        check(item.type().get(type));
        if (type != ondemand::json_type::string) {
            Parsed{rawValue(item)};
            texts = false;
            continue;
        }
        // The walk has checked the quotes, the UTF-8 and the control characters; only an
        // escape sequence needs decoding to be known good.
        const std::string_view token = item.raw_json_token();
        if (std::memchr(token.data(), '\\', token.size())) {
            std::string_view text;
            check(item.get_string().get(text));
        }
        ++count;
    }
    return texts;
}

} // namespace

LedgerData LedgerData::loadWithoutSeen(const QByteArray& bytes, SeenText* seen)
{
    std::optional<simdjson::padded_string> copy;
    const bool roomy = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    if (!roomy)
        copy.emplace(bytes.constData(), std::size_t(bytes.size()));
    const simdjson::padded_string_view input = roomy
        ? simdjson::padded_string_view(bytes.constData(), std::size_t(bytes.size()), std::size_t(bytes.capacity()))
        : simdjson::padded_string_view(*copy);

    ondemand::parser parser;
    ondemand::document document;
    check(parser.iterate(input).get(document));
    ondemand::object root;
    check(document.get_object().get(root));

    // The first of each member counts, as in a full load; the others are only checked.
    std::optional<std::string_view> version, days, cursors, booked, unreadable, rebuiltFrom;
    bool seenFound = false;
    bool seenTexts = false;
    std::ptrdiff_t seenStart = 0;
    qsizetype seenCount = 0;
    for (auto entry : root) {
        ondemand::field field;
        check(std::move(entry).get(field));
        std::string_view key;
        check(field.unescaped_key().get(key));
        ondemand::value value = field.value();
        if (key == "seen" && !seenFound) {
            seenFound = true;
            // Its place in the caller's bytes (the walk may be over a copy of them).
            seenStart = value.raw_json_token().data() - input.data();
            seenTexts = skimStrings(value, seenCount);
            continue;
        }
        const std::string_view raw = rawValue(value);
        std::optional<std::string_view>* slot = key == "version" ? &version
            : key == "days"                                      ? &days
            : key == "cursors"                                   ? &cursors
            : key == "booked"                                    ? &booked
            : key == "unreadable"                                ? &unreadable
            : key == "rebuiltFrom"                               ? &rebuiltFrom
                                                                 : nullptr;
        if (slot && !*slot)
            *slot = raw;
        else
            Parsed{raw};
    }
    // Past the root object there must be nothing: a location there is trailing content.
    const char* trailing = nullptr;
    if (document.current_location().get(trailing) == simdjson::SUCCESS)
        fail("not_json");

    // Every member is parsed before any is decoded: bad JSON anywhere wins over the version.
    std::optional<Parsed> versionValue, daysValue, cursorsValue, bookedValue;
    if (version)
        versionValue.emplace(*version);
    if (days)
        daysValue.emplace(*days);
    if (cursors)
        cursorsValue.emplace(*cursors);
    if (booked)
        bookedValue.emplace(*booked);

    LedgerData ledger;
    if (!versionValue)
        fail("member_missing");
    ledger.version = LedgerDecoding::version(versionValue->root());
    if (!daysValue || !cursorsValue || !seenFound)
        fail("member_missing");
    LedgerDecoding::days(daysValue->root(), ledger);
    LedgerDecoding::cursors(cursorsValue->root(), ledger);
    if (bookedValue)
        LedgerDecoding::booked(bookedValue->root(), ledger);
    if (unreadable || rebuiltFrom) {
        // Small: the two members alone, parsed whole.
        std::string notes = "{";
        if (unreadable)
            notes.append("\"unreadable\":").append(*unreadable);
        if (rebuiltFrom)
            notes.append(unreadable ? ",\"rebuiltFrom\":" : "\"rebuiltFrom\":").append(*rebuiltFrom);
        notes.append("}");
        simdjson::dom::parser parser;
        simdjson::dom::object root;
        if (parser.parse(notes).get(root) != simdjson::SUCCESS)
            fail("not_json");
        LedgerDecoding::notes(root, ledger);
    }
    if (!seenTexts)
        fail("array_expected");
    ledger.validate();
    if (seen) {
        seen->json = std::string_view(bytes.constData() + seenStart, std::size_t(bytes.size() - seenStart));
        seen->count = seenCount;
    }
    return ledger;
}

void LedgerData::loadSeen(const SeenText& seen, LedgerStringSet& into)
{
    // The array was checked whole by loadWithoutSeen: texts only, each closed, every escape
    // good. So a text ends at the first quote without a backslash before it.
    into.reserve(into.size() + seen.count, qsizetype(seen.json.size()));
    const char* p = seen.json.data();
    const char* const end = p + seen.json.size();
    const auto skipSpace = [&] {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    };
    ++p; // "["
    for (;;) {
        skipSpace();
        if (p >= end || *p == ']')
            return;
        if (*p == ',') {
            ++p;
            skipSpace();
        }
        const char* const start = p + 1; // past the opening quote
        const char* close = static_cast<const char*>(std::memchr(start, '"', std::size_t(end - start)));
        if (!close)
            fail("not_json");
        if (!std::memchr(start, '\\', std::size_t(close - start))) {
            into.insert(std::string_view(start, std::size_t(close - start)));
        } else {
            // Rare: escapes. Find the real end, then let the parser decode the text.
            const char* q = start;
            while (q < end && *q != '"')
                q += *q == '\\' ? 2 : 1;
            if (q >= end)
                fail("not_json");
            close = q;
            const simdjson::padded_string token(std::string_view(start - 1, std::size_t(close - start + 2)));
            simdjson::dom::parser parser;
            std::string_view text;
            check(parser.parse(token).get_string().get(text));
            into.insert(text);
        }
        p = close + 1;
    }
}
