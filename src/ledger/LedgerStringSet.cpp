#include "ledger/LedgerStringSet.h"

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
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = hash & mask;
    while (m_slots[slot] != 0) {
        if (at(qsizetype(m_slots[slot] - 1)) == text)
            return slot;
        slot = (slot + 1) & mask;
    }
    return slot;
}

bool LedgerStringSet::contains(std::string_view text) const
{
    if (m_slots.empty())
        return false;
    return m_slots[findSlot(text, std::hash<std::string_view>{}(text))] != 0;
}

bool LedgerStringSet::insert(std::string_view text)
{
    if ((m_starts.size() + 1) * 2 > m_slots.size())
        grow();
    const std::size_t slot = findSlot(text, std::hash<std::string_view>{}(text));
    if (m_slots[slot] != 0)
        return false;
    m_starts.push_back(m_bytes.size());
    m_bytes.append(text);
    m_slots[slot] = std::uint32_t(m_starts.size());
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
        m_slots[findSlot(text, std::hash<std::string_view>{}(text))] = std::uint32_t(i + 1);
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
