#include "ledgerscan/LedgerJsonShape.h"

#include <cstring>

namespace {

bool isPlain(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7f && c != '"' && c != '\\';
}

} // namespace

void LedgerJsonShape::clear()
{
    m_bytes.clear();
    m_pieces.clear();
}

void LedgerJsonShape::take(const LedgerQuickJson& json, const std::vector<SlotSpec>& slots, qint64 limit)
{
    clear();
    m_limit = limit;
    const std::string_view root = json.rootBytes();
    const char* from = root.data();
    for (const SlotSpec& spec : slots) {
        const LedgerQuickJson::Value& value = json.at(spec.value);
        const char* const begin = value.text.data();
        Piece piece;
        piece.offset = quint32(m_bytes.size());
        piece.size = quint32(begin - from);
        piece.kind = value.kind == LedgerQuickJson::Kind::string    ? Kind::string
                   : value.kind == LedgerQuickJson::Kind::integer ? Kind::wholeNumber
                                                                  : Kind::number;
        piece.checked = spec.checked;
        piece.role = spec.role;
        m_bytes.append(from, std::size_t(begin - from));
        m_pieces.push_back(piece);
        from = begin + value.text.size();
    }
    // The bytes after the last slot, up to the end of the root value.
    const char* const end = root.data() + root.size();
    Piece last;
    last.offset = quint32(m_bytes.size());
    last.size = quint32(end - from);
    m_bytes.append(from, std::size_t(end - from));
    m_pieces.push_back(last);
}

LedgerJsonShape::Outcome LedgerJsonShape::match(std::string_view bytes, bool whole, Found* found) const
{
    if (m_pieces.empty())
        return Outcome::different;
    const char* p = bytes.data();
    const char* const end = bytes.data() + bytes.size();
    bool outOfRange = false;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& piece = m_pieces[i];
        if (std::size_t(end - p) < piece.size || std::memcmp(p, m_bytes.data() + piece.offset, piece.size) != 0)
            return Outcome::different;
        p += piece.size;
        if (i + 1 == m_pieces.size())
            break;
        const char* const begin = p;
        if (piece.kind == Kind::string) {
            while (p < end && isPlain(*p))
                ++p;
            // The closing quote begins the next piece.
            if (piece.role >= 0)
                found[piece.role].text = std::string_view(begin, std::size_t(p - begin));
            continue;
        }
        LedgerQuickJson::Number number;
        p = LedgerQuickJson::scanNumber(p, end, number);
        // A whole-number slot takes no fraction; a digit after a leading zero, or an exponent,
        // fails here or at the next piece.
        if (!p || (number.fraction && piece.kind == Kind::wholeNumber))
            return Outcome::different;
        const qint64 value = number.whole;
        if (piece.checked && (value < 0 || value > m_limit))
            outOfRange = true;
        if (piece.role >= 0)
            found[piece.role].integer = value;
    }
    if (whole) {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
        if (p != end)
            return Outcome::different;
    }
    return outOfRange ? Outcome::outOfRange : Outcome::matched;
}
