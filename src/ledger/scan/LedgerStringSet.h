#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A set of texts kept as UTF-8 in one buffer, in the order they were first inserted.
// The ledger's "seen" set can hold millions of reply ids, so each entry costs its bytes
// plus about twenty; iteration follows insertion order, which makes the encoded ledger
// a function of its content and of the order the file listed it.
class LedgerStringSet {
public:
    LedgerStringSet() = default;
    LedgerStringSet(std::initializer_list<QString> values);

    // The hash the set files a text under; a caller that has it already passes it in.
    static std::size_t hashOf(std::string_view text);

    // True when the text was not in the set yet.
    bool insert(std::string_view text) { return insert(text, hashOf(text)); }
    bool insert(std::string_view text, std::size_t hash);
    bool insert(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        return insert(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
    bool contains(std::string_view text) const { return contains(text, hashOf(text)); }
    bool contains(std::string_view text, std::size_t hash) const;
    bool contains(const QString& text) const
    {
        const QByteArray utf8 = text.toUtf8();
        return contains(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }

    qsizetype size() const { return qsizetype(m_starts.size()); }
    bool isEmpty() const { return m_starts.empty(); }
    // The i-th text in insertion order, as UTF-8.
    std::string_view at(qsizetype i) const;
    QStringList values() const;
    void insertAll(const LedgerStringSet& other);
    // Room for count texts (and, when given, their bytes) without growing again.
    void reserve(qsizetype count, qsizetype bytes = 0);

    // Same texts, in any order.
    friend bool operator==(const LedgerStringSet& a, const LedgerStringSet& b);
    friend bool operator!=(const LedgerStringSet& a, const LedgerStringSet& b) { return !(a == b); }

private:
    std::size_t findSlot(std::string_view text, std::size_t hash) const;
    static std::uint64_t slotEntry(std::size_t hash, std::size_t index);
    void grow();

    std::string m_bytes;                 // every text, back to back
    std::vector<std::uint64_t> m_starts; // start of each text in m_bytes
    std::vector<std::uint64_t> m_slots;  // open addressing: hash tag | index + 1, 0 for empty
};
