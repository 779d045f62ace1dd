#pragma once

#include <QtGlobal>

#include <optional>
#include <string_view>
#include <vector>

// A quick reader of the plain JSON that transcripts write where the counts are: a Claude Code
// usage object, a Codex token line. It takes objects, arrays, whole numbers of up to 18 digits,
// decimal fractions, strings of printable ASCII without escapes, true, false and null, and gives
// up on anything else (an escape, a byte over 0x7F, an exponent, a longer number, a deep nest,
// bytes that are not JSON): the caller then parses the bytes in full. What it takes is valid JSON
// and reads as a full parser reads it, so either way the same values come out.
//
// The values are kept in the order they are written, each with its key and the index past its
// last descendant, so members are found as in a parsed document (the first of a name wins).
class LedgerQuickJson {
public:
    enum class Kind : quint8 { object, array, string, integer, decimal, literal };
    struct Value {
        std::string_view key;  // a member's name; empty for the root and for array items
        std::string_view text; // a string's bytes without the quotes; a number's bytes
        qint64 integer = 0;    // a whole number's value
        int end = 0;           // the index past the value and everything inside it
        Kind kind = Kind::literal;
    };
    static constexpr int depthLimit = 32;
    static constexpr int digitsLimit = 18; // so that every whole number fits in 64 bits

    // A number as both quick readers take it: an optional minus, a whole part of at most
    // digitsLimit digits (a leading zero stands alone), an optional fraction, no exponent.
    struct Number {
        qint64 whole = 0;      // the whole part's value, signed
        bool fraction = false; // a fraction follows the whole part
    };
    // The number that starts at p: where it ends, or nothing when the bytes there are no such
    // number. What follows it is the caller's to check.
    // Inline: the shape matcher reads every number of a line with it.
    static const char* scanNumber(const char* p, const char* end, Number& number)
    {
        const bool negative = p < end && *p == '-';
        if (negative)
            ++p;
        if (p == end || !isDigit(*p))
            return nullptr;
        qint64 value = 0;
        if (*p == '0') {
            ++p; // a leading zero stands alone: a digit after it is not part of this number
        } else {
            int digits = 0;
            while (p < end && isDigit(*p)) {
                if (++digits > digitsLimit)
                    return nullptr;
                value = value * 10 + (*p - '0');
                ++p;
            }
        }
        number.whole = negative ? -value : value;
        number.fraction = false;
        if (p < end && *p == '.') {
            ++p;
            if (p == end || !isDigit(*p))
                return nullptr;
            while (p < end && isDigit(*p))
                ++p;
            number.fraction = true;
        }
        if (p < end && (*p == 'e' || *p == 'E'))
            return nullptr;
        return p;
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Reads the value at the start of bytes (after any white space); with `whole`, only white
    // space may follow it. The value's bytes, or nothing when they lie outside what it takes.
    std::optional<std::string_view> read(std::string_view bytes, bool whole);

    // The bytes of the value read last.
    std::string_view rootBytes() const { return m_root; }
    const Value& at(int index) const { return m_values[std::size_t(index)]; }
    // The index of the first member named key of the object at index; -1 when there is none or
    // the value is no object.
    int member(int object, std::string_view key) const;
    // The members of an object (or the items of an array) in order: firstChild(index), then
    // next(child) while below at(index).end.
    static int firstChild(int index) { return index + 1; }
    int next(int child) const { return at(child).end; }

private:
    bool readValue(std::string_view key, int depth);
    // Past an object's or an array's opening byte: true when the closing byte follows at once.
    bool opens(char closing);
    // After a member or an item: true when a comma says another follows; `closed` is set when
    // the closing byte ends the value instead.
    bool anotherFollows(char closing, bool& closed);
    bool readString(std::string_view& text);
    bool readNumber(Value& value);
    bool readLiteral();
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    const char* m_p = nullptr;
    const char* m_end = nullptr;
    std::vector<Value> m_values;
    std::string_view m_root;
};
