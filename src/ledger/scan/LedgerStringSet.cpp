#include "ledger/scan/LedgerStringSet.h"

#include <functional>

LedgerStringSet::LedgerStringSet(std::initializer_list<QString> values)
{
    for (const QString& value : values)
        insert(value);
}

std::string_view LedgerStringSet::at(qsizetype i) const
{
    const std::size_t start = m_starts[std::size_t(i)];
    const std::size_t end = std::size_t(i) + 1 < m_starts.size() ? m_starts[std::size_t(i) + 1] : m_bytes.size();
    return std::string_view(m_bytes.data() + start, end - start);
}

QStringList LedgerStringSet::values() const
{
    QStringList result;
    result.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) {
        const std::string_view text = at(i);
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
        if ((entry & ~std::uint64_t(0xffffffff)) == tag && at(qsizetype(std::uint32_t(entry) - 1)) == text)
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

bool LedgerStringSet::contains(std::string_view text, std::size_t hash) const
{
    if (m_slots.empty())
        return false;
    return m_slots[findSlot(text, hash)] != 0;
}

bool LedgerStringSet::insert(std::string_view text, std::size_t hash)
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
    std::size_t wanted = 16;
    while (wanted < std::size_t(count) * 2)
        wanted *= 2;
    if (wanted <= m_slots.size())
        return;
    m_slots.assign(wanted, 0);
    for (std::size_t i = 0; i < m_starts.size(); ++i) {
        const std::string_view text = at(qsizetype(i));
        const std::size_t hash = hashOf(text);
        m_slots[findSlot(text, hash)] = slotEntry(hash, i);
    }
}

void LedgerStringSet::grow()
{
    reserve(std::max<qsizetype>(16, qsizetype(m_slots.size())));
}

bool operator==(const LedgerStringSet& a, const LedgerStringSet& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!b.contains(a.at(i)))
            return false;
    }
    return true;
}
