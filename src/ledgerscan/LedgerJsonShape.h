#pragma once

#include "ledgerscan/LedgerQuickJson.h"

#include <QtGlobal>

#include <string>
#include <string_view>
#include <vector>

// The shape of a JSON value that a transcript writes again and again (a reply's usage object, a
// Codex token line): its bytes with some values cut out as slots. A later value whose bytes are
// the same around the slots, each slot holding a value of the same kind, has the same members in
// the same places, so it is read by comparing bytes and reading the slots' numbers; anything else
// does not match, and the caller reads it in full (and may take its shape instead).
//
// A slot holds a whole number (a value the caller reads or checks), any number without an
// exponent (a value no one reads), or the bytes of a string of printable ASCII without escapes.
// A value made that way is valid JSON, so a match never takes what a parser would refuse.
class LedgerJsonShape {
public:
    enum class Kind : quint8 { wholeNumber, number, string };
    // A value of what `json` read that becomes a slot: what the caller calls it (its role, or -1)
    // and whether it must be a count within 0...limit.
    struct SlotSpec {
        int value = -1;
        int role = -1;
        bool checked = false;
    };
    // What a slot held, by role.
    struct Found {
        qint64 integer = 0;
        std::string_view text;
    };
    enum class Outcome { matched, outOfRange, different };

    bool isEmpty() const { return m_pieces.empty(); }
    void clear();
    // The shape of the value json read last, with the given values (in the order they are
    // written) as slots.
    void take(const LedgerQuickJson& json, const std::vector<SlotSpec>& slots, qint64 limit);
    // Matches the value at the start of bytes; with `whole`, only white space may follow it. On a
    // match (and on outOfRange), found[role] holds each slot's value.
    Outcome match(std::string_view bytes, bool whole, Found* found) const;

private:
    // Literal bytes (m_bytes from offset, size bytes), then a slot, except after the last piece.
    struct Piece {
        quint32 offset = 0;
        quint32 size = 0;
        Kind kind = Kind::wholeNumber;
        bool checked = false;
        int role = -1;
    };
    std::string m_bytes;
    std::vector<Piece> m_pieces;
    qint64 m_limit = 0;
};
