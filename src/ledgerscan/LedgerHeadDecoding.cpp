#include "ledgerscan/LedgerDecoding.h"

#include <simdjson.h>

#include <cstring>
#include <limits>
#include <string>

// The ledger's days and cursors read straight from the file's bytes, for a file exactly as
// encoding writes it: compact, every member in its place, keys in order, counters and texts
// in the one form encoding gives them. That is every ledger this program wrote, and reading
// it this way touches no memory besides the ledger it builds: no copy of the bytes, no parse
// tree. Anything else gives up at the first byte out of place, and the file goes to the
// parsed load, which says what it holds; so this reader never needs to tell an error apart,
// only to build what that load builds for the bytes it takes.

namespace {

class HeadReader {
public:
    explicit HeadReader(std::string_view bytes)
        : m_at(bytes.data())
        , m_end(bytes.data() + bytes.size())
    {
    }

    bool atEnd() const { return m_at == m_end; }
    bool next(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }
    bool literal(std::string_view text)
    {
        if (std::size_t(m_end - m_at) < text.size() || std::memcmp(m_at, text.data(), text.size()) != 0)
            return false;
        m_at += text.size();
        return true;
    }

    // A whole number as encoding writes it: an optional minus, then no leading zero, no
    // fraction and no exponent (what follows is checked by the caller's next byte).
    bool integer(qint64& out)
    {
        const bool negative = next('-');
        quint64 magnitude = 0;
        if (!digits(magnitude, negative))
            return false;
        constexpr quint64 max = quint64(std::numeric_limits<qint64>::max());
        if (magnitude > max + (negative ? 1 : 0))
            return false;
        out = negative ? qint64(0 - magnitude) : qint64(magnitude);
        return true;
    }
    bool unsignedInteger(quint64& out) { return digits(out, false); }

    // A text as encoding writes it, unescaped. The view lies in the bytes when the text holds
    // no escape, else in the reader's scratch buffer (valid until the next text).
    bool text(std::string_view& out)
    {
        if (!next('"'))
            return false;
        const char* start = m_at;
        while (m_at != m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                out = std::string_view(start, std::size_t(m_at - start));
                ++m_at;
                return true;
            }
            if (c == '\\')
                return escapedText(start, out);
            if (c < 0x20)
                return false;
            ++m_at;
        }
        return false;
    }

    // A key and its colon; keys of one object must rise strictly in the map's own order, which
    // is how encoding lists them and rules out a key written twice.
    bool key(QString& out, const QString* previous)
    {
        std::string_view utf8;
        if (!text(utf8) || !next(':'))
            return false;
        out = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        return !previous || *previous < out;
    }

private:
    bool digits(quint64& out, bool negative)
    {
        if (m_at == m_end || *m_at < '0' || *m_at > '9')
            return false;
        if (*m_at == '0') {
            // "0" alone; "-0" is not what encoding writes.
            ++m_at;
            out = 0;
            return !negative && (m_at == m_end || *m_at < '0' || *m_at > '9');
        }
        quint64 value = 0;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9') {
            if (__builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, quint64(*m_at - '0'), &value))
                return false;
            ++m_at;
        }
        out = value;
        return true;
    }

    bool escapedText(const char* start, std::string_view& out)
    {
        m_scratch.assign(start, std::size_t(m_at - start));
        while (m_at != m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                out = m_scratch;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c != '\\') {
                m_scratch.push_back(char(c));
                ++m_at;
                continue;
            }
            if (m_end - m_at < 2)
                return false;
            const char kind = m_at[1];
            m_at += 2;
            switch (kind) {
            case '"': m_scratch.push_back('"'); continue;
            case '\\': m_scratch.push_back('\\'); continue;
            case 'n': m_scratch.push_back('\n'); continue;
            case 'r': m_scratch.push_back('\r'); continue;
            case 't': m_scratch.push_back('\t'); continue;
            case 'u': break;
            default: return false;
            }
            // "\u00" and two lower-case hex digits, only for the control characters that
            // have no short escape.
            if (m_end - m_at < 4 || m_at[0] != '0' || m_at[1] != '0' || (m_at[2] != '0' && m_at[2] != '1'))
                return false;
            const char low = m_at[3];
            const int lowValue = low >= '0' && low <= '9' ? low - '0' : low >= 'a' && low <= 'f' ? low - 'a' + 10 : -1;
            if (lowValue < 0)
                return false;
            const char control = char((m_at[2] - '0') * 16 + lowValue);
            if (control == '\n' || control == '\r' || control == '\t')
                return false;
            m_scratch.push_back(control);
            m_at += 4;
        }
        return false;
    }

    const char* m_at;
    const char* m_end;
    std::string m_scratch;
};

bool totals(HeadReader& in, TokenTotals& t)
{
    return in.literal("{\"input\":") && in.integer(t.input) && in.literal(",\"output\":") && in.integer(t.output)
        && in.literal(",\"cacheWrite\":") && in.integer(t.cacheWrite) && in.literal(",\"cacheRead\":")
        && in.integer(t.cacheRead) && in.literal(",\"replies\":") && in.integer(t.replies)
        && in.literal(",\"cacheWrite1h\":") && in.integer(t.cacheWrite1h) && in.next('}');
}

// The members of an object: each key rising, then its value read by `value` into the entry
// the key was filed under. The opening brace is read already.
template <typename T, typename ReadValue>
bool entries(HeadReader& in, QMap<QString, T>& into, ReadValue value)
{
    if (in.next('}'))
        return true;
    QString previous;
    QString key;
    do {
        if (!in.key(key, into.isEmpty() ? nullptr : &previous))
            return false;
        // Keys rise, so each goes in at the end, with no search.
        const auto entry = into.insert(into.cend(), key, T{});
        if (!value(*entry))
            return false;
        previous = std::move(key);
    } while (in.next(','));
    return in.next('}');
}

bool day(HeadReader& in, LedgerDay& day)
{
    if (!in.literal("{\"totals\":") || !totals(in, day.totals) || !in.literal(",\"outputByModel\":{"))
        return false;
    if (!entries(in, day.outputByModel, [&](qint64& output) { return in.integer(output); }))
        return false;
    if (!in.literal(",\"conversations\":["))
        return false;
    if (!in.next(']')) {
        do {
            std::string_view conversation;
            // Encoding never lists one twice: a file that does goes to the parsed load.
            if (!in.text(conversation) || !day.conversations.insert(conversation))
                return false;
        } while (in.next(','));
        if (!in.next(']'))
            return false;
    }
    return in.literal(",\"byModel\":{") && entries(in, day.byModel, [&](TokenTotals& t) { return totals(in, t); })
        && in.next('}');
}

bool cursor(HeadReader& in, LedgerData::Cursor& cursor)
{
    if (!in.literal("{\"offset\":") || !in.unsignedInteger(cursor.offset))
        return false;
    if (in.literal(",\"codexTotal\":") && !totals(in, cursor.codexTotal.emplace()))
        return false;
    if (in.literal(",\"model\":")) {
        std::string_view model;
        if (!in.text(model))
            return false;
        cursor.model = QString::fromUtf8(model.data(), qsizetype(model.size()));
    }
    if (in.literal(",\"codexCounted\":[")) {
        // An older program's mark (a pair of numbers) goes to the parsed load.
        LedgerData::Cursor::CodexMark& counted = cursor.codexCounted.emplace();
        std::string_view session;
        if (!in.text(session) || !in.next(',') || !in.integer(counted.read) || !in.next(',')
            || !in.integer(counted.counted) || !in.next(']'))
            return false;
        counted.session = QString::fromUtf8(session.data(), qsizetype(session.size()));
    }
    if (in.literal(",\"codexReplay\":") && !in.integer(cursor.codexReplayUntil.emplace()))
        return false;
    if (in.literal(",\"file\":{\"device\":")) {
        LedgerData::Cursor::FileMark& file = cursor.file.emplace();
        if (!in.unsignedInteger(file.device) || !in.literal(",\"inode\":") || !in.unsignedInteger(file.inode)
            || !in.literal(",\"changed\":") || !in.integer(file.changed) || !in.literal(",\"head\":")
            || !in.unsignedInteger(file.head) || !in.literal(",\"tail\":") || !in.unsignedInteger(file.tail)
            || !in.next('}'))
            return false;
    }
    return in.next('}');
}

} // namespace

std::optional<LedgerData> LedgerDecoding::headAsWritten(std::string_view head)
{
    if (!simdjson::validate_utf8(head.data(), head.size()))
        return std::nullopt;
    HeadReader in(head);
    LedgerData ledger;
    if (!in.literal("{\"version\":") || !in.integer(ledger.version) || ledger.version < 1
        || ledger.version > LedgerData::currentVersion || !in.literal(",\"days\":{"))
        return std::nullopt;
    const bool read = entries(in, ledger.days, [&](QMap<QString, LedgerDay>& providerDays) {
        return in.next('{') && entries(in, providerDays, [&](LedgerDay& d) { return day(in, d); });
    });
    if (!read || !in.literal(",\"cursors\":{") || !entries(in, ledger.cursors, [&](LedgerData::Cursor& c) { return cursor(in, c); }))
        return std::nullopt;
    // Version 2 has no booked replies; from 3 the member is always written.
    if (in.literal(",\"booked\":{")) {
        const bool bookedRead = entries(in, ledger.booked, [&](LedgerData::Booked& b) {
            return in.literal("{\"date\":") && in.integer(b.date) && in.literal(",\"tokens\":") && totals(in, b.tokens)
                && in.next('}');
        });
        if (!bookedRead)
            return std::nullopt;
    }
    if (in.literal(",\"unreadable\":[")) {
        do {
            std::string_view path;
            if (!in.text(path))
                return std::nullopt;
            QString text = QString::fromUtf8(path.data(), qsizetype(path.size()));
            if (ledger.unreadable.contains(text))
                return std::nullopt; // never written twice: the parsed load says what it is
            ledger.unreadable.append(std::move(text));
        } while (in.next(','));
        if (!in.next(']'))
            return std::nullopt;
    }
    if (in.literal(",\"rebuiltFrom\":")) {
        std::string_view name;
        if (!in.text(name))
            return std::nullopt;
        ledger.rebuiltFrom = QString::fromUtf8(name.data(), qsizetype(name.size()));
    }
    if (!in.atEnd())
        return std::nullopt;
    return ledger;
}
