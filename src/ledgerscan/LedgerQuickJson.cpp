#include "ledgerscan/LedgerQuickJson.h"

#include <array>
#include <cstring>

namespace {

// The bytes a string may hold here: printable ASCII but the quote and the backslash. Escapes
// and other bytes are left to the full parser.
constexpr std::array<bool, 256> plainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7f; ++c)
        plain[std::size_t(c)] = c != '"' && c != '\\';
    return plain;
}();

} // namespace

std::optional<std::string_view> LedgerQuickJson::read(std::string_view bytes, bool whole)
{
    m_values.clear();
    m_root = {};
    m_p = bytes.data();
    m_end = bytes.data() + bytes.size();
    skipSpace();
    const char* const begin = m_p;
    if (!readValue({}, 0))
        return std::nullopt;
    const std::string_view value(begin, std::size_t(m_p - begin));
    m_root = value;
    if (whole) {
        skipSpace();
        if (m_p != m_end)
            return std::nullopt;
    }
    return value;
}

int LedgerQuickJson::member(int object, std::string_view key) const
{
    if (object < 0 || at(object).kind != Kind::object)
        return -1;
    for (int child = firstChild(object); child < at(object).end; child = next(child)) {
        if (at(child).key == key)
            return child;
    }
    return -1;
}

bool LedgerQuickJson::readValue(std::string_view key, int depth)
{
    if (m_p == m_end || depth > depthLimit)
        return false;
    // By index: the values grow while the ones inside are read.
    const std::size_t index = m_values.size();
    m_values.push_back(Value{key, {}, 0, 0, Kind::literal});
    const char c = *m_p;
    bool ok = false;
    if (c == '{') {
        m_values[index].kind = Kind::object;
        if (opens('}')) {
            ok = true;
        } else {
            for (;;) {
                std::string_view name;
                if (m_p == m_end || *m_p != '"' || !readString(name))
                    break;
                skipSpace();
                if (m_p == m_end || *m_p != ':')
                    break;
                ++m_p;
                skipSpace();
                if (!readValue(name, depth + 1) || !anotherFollows('}', ok))
                    break;
            }
        }
    } else if (c == '[') {
        m_values[index].kind = Kind::array;
        if (opens(']'))
            ok = true;
        else
            while (readValue({}, depth + 1) && anotherFollows(']', ok)) {
            }
    } else if (c == '"') {
        std::string_view text;
        ok = readString(text);
        m_values[index].kind = Kind::string;
        m_values[index].text = text;
    } else if (c == '-' || isDigit(c)) {
        ok = readNumber(m_values[index]);
        // A number runs to the next delimiter: "12abc" is no number.
        if (ok && m_p < m_end && *m_p != ',' && *m_p != '}' && *m_p != ']' && *m_p != ' ' && *m_p != '\n'
            && *m_p != '\r' && *m_p != '\t')
            ok = false;
    } else {
        ok = readLiteral();
    }
    m_values[index].end = int(m_values.size());
    return ok;
}

bool LedgerQuickJson::opens(char closing)
{
    ++m_p;
    skipSpace();
    if (m_p < m_end && *m_p == closing) {
        ++m_p;
        return true;
    }
    return false;
}

bool LedgerQuickJson::anotherFollows(char closing, bool& closed)
{
    skipSpace();
    if (m_p < m_end && *m_p == ',') {
        ++m_p;
        skipSpace();
        return true;
    }
    if (m_p < m_end && *m_p == closing) {
        ++m_p;
        closed = true;
    }
    return false;
}

bool LedgerQuickJson::readString(std::string_view& text)
{
    const char* const begin = ++m_p;
    while (m_p < m_end && plainBytes[static_cast<unsigned char>(*m_p)])
        ++m_p;
    if (m_p == m_end || *m_p != '"')
        return false;
    text = std::string_view(begin, std::size_t(m_p - begin));
    ++m_p;
    return true;
}

bool LedgerQuickJson::readNumber(Value& value)
{
    Number number;
    const char* const after = scanNumber(m_p, m_end, number);
    if (!after)
        return false;
    value.kind = number.fraction ? Kind::decimal : Kind::integer;
    value.integer = number.whole;
    value.text = std::string_view(m_p, std::size_t(after - m_p));
    m_p = after;
    return true;
}

bool LedgerQuickJson::readLiteral()
{
    for (const std::string_view literal : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
        if (std::size_t(m_end - m_p) >= literal.size() && std::memcmp(m_p, literal.data(), literal.size()) == 0) {
            m_p += literal.size();
            return true;
        }
    }
    return false;
}
