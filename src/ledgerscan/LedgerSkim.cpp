#include "ledgerscan/LedgerSkim.h"

#include "ledgerscan/LedgerDecoding.h"

#include <cstring>
#include <string>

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

LedgerData LedgerSkim::load(const QByteArray& bytes, LedgerData::SeenText* seen)
{
    std::optional<simdjson::padded_string> copy;
    const bool roomy = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    if (!roomy)
        copy.emplace(bytes.constData(), std::size_t(bytes.size()));
    const simdjson::padded_string_view input = roomy
        ? simdjson::padded_string_view(bytes.constData(), std::size_t(bytes.size()), std::size_t(bytes.capacity()))
        : simdjson::padded_string_view(*copy);

    const LedgerSkim skim(input);
    LedgerData ledger = skim.decode();
    if (seen) {
        // Its place in the caller's bytes (the walk may have been over a copy of them).
        seen->json = std::string_view(bytes.constData() + skim.m_seenStart, std::size_t(bytes.size() - skim.m_seenStart));
        seen->count = skim.m_seenCount;
    }
    return ledger;
}

LedgerSkim::LedgerSkim(simdjson::padded_string_view input)
{
    ondemand::parser parser;
    ondemand::document document;
    check(parser.iterate(input).get(document));
    ondemand::object root;
    check(document.get_object().get(root));

    for (auto entry : root) {
        ondemand::field field;
        check(std::move(entry).get(field));
        std::string_view key;
        check(field.unescaped_key().get(key));
        ondemand::value value = field.value();
        if (key == "seen" && !m_seenFound) {
            m_seenFound = true;
            m_seenStart = value.raw_json_token().data() - input.data();
            m_seenTexts = skimStrings(value, m_seenCount);
            continue;
        }
        const std::string_view raw = rawValue(value);
        std::optional<std::string_view>* slot = key == "version" ? &m_version
            : key == "days"                                      ? &m_days
            : key == "cursors"                                   ? &m_cursors
            : key == "booked"                                    ? &m_booked
            : key == "unreadable"                                ? &m_unreadable
            : key == "rebuiltFrom"                               ? &m_rebuiltFrom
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
}

LedgerData LedgerSkim::decode() const
{
    // Every member is parsed before any is decoded: bad JSON anywhere wins over the version.
    std::optional<Parsed> versionValue, daysValue, cursorsValue, bookedValue;
    if (m_version)
        versionValue.emplace(*m_version);
    if (m_days)
        daysValue.emplace(*m_days);
    if (m_cursors)
        cursorsValue.emplace(*m_cursors);
    if (m_booked)
        bookedValue.emplace(*m_booked);

    LedgerData ledger;
    if (!versionValue)
        fail("member_missing");
    ledger.version = LedgerDecoding::version(versionValue->root());
    if (!daysValue || !cursorsValue || !m_seenFound)
        fail("member_missing");
    LedgerDecoding::days(daysValue->root(), ledger);
    LedgerDecoding::cursors(cursorsValue->root(), ledger);
    if (bookedValue)
        LedgerDecoding::booked(bookedValue->root(), ledger);
    if (m_unreadable || m_rebuiltFrom) {
        // Small: the two members alone, parsed whole.
        std::string notes = "{";
        if (m_unreadable)
            notes.append("\"unreadable\":").append(*m_unreadable);
        if (m_rebuiltFrom)
            notes.append(m_unreadable ? ",\"rebuiltFrom\":" : "\"rebuiltFrom\":").append(*m_rebuiltFrom);
        notes.append("}");
        simdjson::dom::parser parser;
        simdjson::dom::object root;
        if (parser.parse(notes).get(root) != simdjson::SUCCESS)
            fail("not_json");
        LedgerDecoding::notes(root, ledger);
    }
    if (!m_seenTexts)
        fail("array_expected");
    ledger.validate();
    return ledger;
}

void LedgerSkim::loadSeen(const LedgerData::SeenText& seen, LedgerStringSet& into)
{
    // The array was checked whole by the load: texts only, each closed, every escape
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
