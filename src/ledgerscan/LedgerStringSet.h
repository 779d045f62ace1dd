#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A set of texts kept as UTF-8 in one buffer, in the order they were first inserted.
// The ledger's "seen" set can hold millions of reply ids, so each entry costs its bytes
// plus about twenty; iteration follows insertion order, which makes the encoded ledger
// a function of its content and of the order the file listed it.
//
// A set may also start from the JSON array it was stored as, left where it lies (its base):
// a pass that adds a handful of ids then looks them up in that text instead of filing every
// stored id first, and writes the text back as it was with the new ids after it. Only an
// array exactly as this program writes it qualifies (see baseOf), so the bytes written are
// the ones a set filed id by id would give. Reading the texts one by one (at, values, ==)
// or many lookups file the base like any other texts first.
class LedgerStringSet {
public:
    LedgerStringSet() = default;
    LedgerStringSet(std::initializer_list<QString> values);

    // A set holding the texts of `array`, a JSON array of texts in the compact form that
    // encoding writes: "[", then texts without any escape sequence (so no quote, backslash
    // or control character in them) separated by single commas, then "]", in valid UTF-8;
    // `array` lies in `owner`, which the set keeps. Nothing when the array is in any other
    // form (spaces, escapes, not texts). Repeated texts are not looked for: this program
    // never writes one.
    static std::optional<LedgerStringSet> baseOf(const QByteArray& owner, std::string_view array);
    // The array the set started from, when it still has it: its texts come first, in its order.
    std::optional<std::string_view> base() const;
    // Files the base's texts like inserted ones (a set with no base is left as it is).
    void fileBase() const;
    // Looks the texts up in the base in one reading of it, so that insert() and contains()
    // of them then need no reading of their own. Many texts, or many readings, file the base.
    void lookUpInBase(const LedgerStringSet& texts) const;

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

    // Where a text inserted besides the base stands among them (ownAt), or -1.
    qsizetype ownIndexOf(std::string_view text, std::size_t hash) const;

    qsizetype size() const { return (m_base ? m_base->count : 0) + qsizetype(m_starts.size()); }
    bool isEmpty() const { return size() == 0; }
    // The texts inserted besides the base, in insertion order (all of them when there is none).
    qsizetype ownSize() const { return qsizetype(m_starts.size()); }
    std::string_view ownAt(qsizetype i) const;
    // The i-th text in insertion order, as UTF-8 (files the base first).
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
    void grow() const;
    void reserveSlots(std::size_t count) const;
    bool insertOwn(std::string_view text, std::size_t hash) const;
    bool containsOwn(std::string_view text, std::size_t hash) const;
    // Whether the base holds the text: from what lookUpInBase found, else by reading it.
    bool baseHolds(std::string_view text, std::size_t hash) const;

    // The filed texts. Filing the base changes what the set holds in memory, not which texts
    // it holds, so const members may do it.
    mutable std::string m_bytes;                 // every text, back to back
    mutable std::vector<std::uint64_t> m_starts; // start of each text in m_bytes
    mutable std::vector<std::uint64_t> m_slots;  // open addressing: hash tag | index + 1, 0 for empty

    // The base, until it is filed: the array's bytes and where it lies in them, its number of
    // texts, what lookups found out (text -> whether the base holds it), and how often the
    // whole array was read.
    struct Base {
        QByteArray owner;
        std::string_view array;
        qsizetype count = 0;
        struct Hash {
            using is_transparent = void;
            std::size_t operator()(std::string_view text) const { return hashOf(text); }
        };
        std::unordered_map<std::string, bool, Hash, std::equal_to<>> known;
        int readings = 0;
    };
    mutable std::optional<Base> m_base;
};
