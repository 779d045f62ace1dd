#include "ledgerscan/LedgerStringSet.h"

#include <simdjson.h>

#include <bitset>
#include <cstring>
#include <functional>

namespace {

// Lookups that read the whole base, and texts looked up in one reading, beyond which filing
// the base once costs less than reading it again.
constexpr int baseReadingsKept = 8;
constexpr qsizetype baseLookupsAtOnce = 512;

// Calls f(text) for every text of a base array (checked by baseOf), in order; stops when f
// returns false.
template <typename F>
void forEachInBase(std::string_view array, F&& f)
{
    const char* p = array.data() + 1; // past "["
    const char* const end = array.data() + array.size() - 1; // the closing "]"
    while (p < end) {
        const char* const start = p + 1; // past the opening quote
        const char* const close = static_cast<const char*>(std::memchr(start, '"', std::size_t(end - start)));
        if (!close)
            return; // only where the bytes changed under a mapping since baseOf looked
        if (!f(std::string_view(start, std::size_t(close - start))))
            return;
        p = close + 2; // past the quote and the comma (or onto the end)
    }
}

// Whether a byte below 0x20 occurs, eight bytes at a time.
bool hasControlCharacter(std::string_view text)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    std::size_t i = 0;
    std::uint64_t found = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        found |= (word - 0x20 * ones) & ~word & highs; // a byte below 0x20 (a byte of 0x80 or more never counts)
    }
    for (; i < text.size(); ++i)
        found |= static_cast<unsigned char>(text[i]) < 0x20;
    return found != 0;
}

} // namespace

LedgerStringSet::LedgerStringSet(std::initializer_list<QString> values)
{
    for (const QString& value : values)
        insert(value);
}

std::optional<LedgerStringSet> LedgerStringSet::baseOf(const QByteArray& owner, std::string_view array)
{
    if (array.size() < 2 || array.front() != '[' || array.back() != ']')
        return std::nullopt;
    // No escapes and no control characters anywhere (so every quote opens or closes a text),
    // and valid UTF-8: what a JSON parser would check in such texts.
    if (std::memchr(array.data(), '\\', array.size()) || hasControlCharacter(array)
        || !simdjson::validate_utf8(array.data(), array.size()))
        return std::nullopt;
    qsizetype count = 0;
    const char* p = array.data() + 1;
    const char* const end = array.data() + array.size() - 1;
    if (p < end) {
        for (;;) {
            if (*p != '"')
                return std::nullopt;
            const char* const close = static_cast<const char*>(std::memchr(p + 1, '"', std::size_t(end - p - 1)));
            if (!close)
                return std::nullopt;
            ++count;
            if (close + 1 == end)
                break;
            if (close[1] != ',')
                return std::nullopt;
            p = close + 2;
        }
    }
    LedgerStringSet set;
    set.m_base.emplace();
    set.m_base->owner = owner;
    set.m_base->array = array;
    set.m_base->count = count;
    return set;
}

std::optional<std::string_view> LedgerStringSet::base() const
{
    if (!m_base)
        return std::nullopt;
    return m_base->array;
}

void LedgerStringSet::fileBase() const
{
    if (!m_base)
        return;
    const Base base = std::move(*m_base);
    m_base.reset();
    std::string own = std::move(m_bytes);
    std::vector<std::uint64_t> ownStarts = std::move(m_starts);
    m_bytes.clear();
    m_starts.clear();
    m_slots.clear();
    m_bytes.reserve(base.array.size() + own.size());
    m_starts.reserve(std::size_t(base.count) + ownStarts.size());
    reserveSlots(std::size_t(base.count) + ownStarts.size());
    forEachInBase(base.array, [&](std::string_view text) {
        insertOwn(text, hashOf(text));
        return true;
    });
    for (std::size_t i = 0; i < ownStarts.size(); ++i) {
        const std::size_t end = i + 1 < ownStarts.size() ? ownStarts[i + 1] : own.size();
        const std::string_view text(own.data() + ownStarts[i], end - ownStarts[i]);
        insertOwn(text, hashOf(text));
    }
}

void LedgerStringSet::lookUpInBase(const LedgerStringSet& texts) const
{
    if (!m_base || texts.isEmpty())
        return;
    if (texts.size() > baseLookupsAtOnce || m_base->readings >= baseReadingsKept) {
        fileBase();
        return;
    }
    // Only texts of a length looked for are compared at all.
    std::bitset<256> lengths;
    bool longOnes = false;
    qsizetype wanted = 0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const std::string_view text = texts.at(i);
        if (containsOwn(text, hashOf(text)) || m_base->known.contains(text))
            continue;
        m_base->known.emplace(std::string(text), false);
        ++wanted;
        if (text.size() < lengths.size())
            lengths.set(text.size());
        else
            longOnes = true;
    }
    if (!wanted)
        return;
    ++m_base->readings;
    forEachInBase(m_base->array, [&](std::string_view text) {
        if (text.size() < lengths.size() ? !lengths.test(text.size()) : !longOnes)
            return true;
        const auto known = m_base->known.find(text);
        if (known != m_base->known.end() && !known->second) {
            known->second = true;
            return --wanted > 0;
        }
        return true;
    });
}

bool LedgerStringSet::baseHolds(std::string_view text, std::size_t hash) const
{
    if (!m_base)
        return false;
    const auto known = m_base->known.find(text);
    if (known != m_base->known.end())
        return known->second;
    if (m_base->readings >= baseReadingsKept) {
        fileBase();
        return containsOwn(text, hash);
    }
    ++m_base->readings;
    bool found = false;
    forEachInBase(m_base->array, [&](std::string_view item) {
        found = item == text;
        return !found;
    });
    m_base->known.emplace(std::string(text), found);
    return found;
}

std::string_view LedgerStringSet::ownAt(qsizetype i) const
{
    const std::size_t start = m_starts[std::size_t(i)];
    const std::size_t end = std::size_t(i) + 1 < m_starts.size() ? m_starts[std::size_t(i) + 1] : m_bytes.size();
    return std::string_view(m_bytes.data() + start, end - start);
}

std::string_view LedgerStringSet::at(qsizetype i) const
{
    fileBase();
    return ownAt(i);
}

QStringList LedgerStringSet::values() const
{
    fileBase();
    QStringList result;
    result.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) {
        const std::string_view text = ownAt(i);
        result.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    return result;
}

std::size_t LedgerStringSet::findSlot(std::string_view text, std::size_t hash) const
{
    // A slot holds the text's index + 1 and, above it, the high half of its hash, so texts
    // are compared (a read far away in m_bytes) only where the halves match.
    const std::size_t mask = m_slots.size() - 1;
    const std::uint64_t tag = std::uint64_t(hash) >> 32 << 32;
    std::size_t slot = hash & mask;
    while (m_slots[slot] != 0) {
        const std::uint64_t entry = m_slots[slot];
        if ((entry & ~std::uint64_t(0xffffffff)) == tag && ownAt(qsizetype(std::uint32_t(entry) - 1)) == text)
            return slot;
        slot = (slot + 1) & mask;
    }
    return slot;
}

std::uint64_t LedgerStringSet::slotEntry(std::size_t hash, std::size_t index)
{
    return std::uint64_t(hash) >> 32 << 32 | std::uint32_t(index + 1);
}

std::size_t LedgerStringSet::hashOf(std::string_view text)
{
    return std::hash<std::string_view>{}(text);
}

bool LedgerStringSet::containsOwn(std::string_view text, std::size_t hash) const
{
    if (m_slots.empty())
        return false;
    return m_slots[findSlot(text, hash)] != 0;
}

qsizetype LedgerStringSet::ownIndexOf(std::string_view text, std::size_t hash) const
{
    if (m_slots.empty())
        return -1;
    return qsizetype(std::uint32_t(m_slots[findSlot(text, hash)])) - 1;
}

bool LedgerStringSet::contains(std::string_view text, std::size_t hash) const
{
    return containsOwn(text, hash) || baseHolds(text, hash);
}

bool LedgerStringSet::insertOwn(std::string_view text, std::size_t hash) const
{
    if ((m_starts.size() + 1) * 2 > m_slots.size())
        grow();
    const std::size_t slot = findSlot(text, hash);
    if (m_slots[slot] != 0)
        return false;
    m_slots[slot] = slotEntry(hash, m_starts.size());
    m_starts.push_back(m_bytes.size());
    m_bytes.append(text);
    return true;
}

bool LedgerStringSet::insert(std::string_view text, std::size_t hash)
{
    if (containsOwn(text, hash) || baseHolds(text, hash))
        return false;
    return insertOwn(text, hash);
}

void LedgerStringSet::insertAll(const LedgerStringSet& other)
{
    for (qsizetype i = 0; i < other.size(); ++i)
        insert(other.at(i));
}

void LedgerStringSet::reserve(qsizetype count, qsizetype bytes)
{
    m_starts.reserve(std::size_t(count));
    if (bytes > 0)
        m_bytes.reserve(std::size_t(bytes));
    reserveSlots(std::size_t(count));
}

void LedgerStringSet::reserveSlots(std::size_t count) const
{
    std::size_t wanted = 16;
    while (wanted < count * 2)
        wanted *= 2;
    if (wanted <= m_slots.size())
        return;
    m_slots.assign(wanted, 0);
    for (std::size_t i = 0; i < m_starts.size(); ++i) {
        const std::string_view text = ownAt(qsizetype(i));
        const std::size_t hash = hashOf(text);
        m_slots[findSlot(text, hash)] = slotEntry(hash, i);
    }
}

void LedgerStringSet::grow() const
{
    reserveSlots(std::max<std::size_t>(16, m_slots.size()));
}

bool operator==(const LedgerStringSet& a, const LedgerStringSet& b)
{
    a.fileBase();
    b.fileBase();
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!b.contains(a.ownAt(i)))
            return false;
    }
    return true;
}
