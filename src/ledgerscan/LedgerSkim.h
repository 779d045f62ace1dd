#pragma once

#include "ledgerscan/LedgerData.h"

#include <simdjson.h>

#include <cstddef>
#include <optional>
#include <string_view>

// A ledger's bytes read without building its seen set: the load behind
// LedgerData::loadWithoutSeen, and the seen ids read apart later for LedgerData::loadSeen.
// Most of a ledger's bytes are its seen ids; a full parse copies every one of them into the
// parser's own buffers, so the root and the seen array are walked in place and only the other
// members, a small part of the file, are parsed whole and decoded by the same code as a full
// load. The outcome for any bytes is the full load's: a JSON error anywhere first, then the
// version, then the members' shapes, then the counters' invariants.
class LedgerSkim {
public:
    // LedgerData::loadWithoutSeen.
    static LedgerData load(const QByteArray& bytes, LedgerData::SeenText* seen);
    // LedgerData::loadSeen.
    static void loadSeen(const LedgerData::SeenText& seen, LedgerStringSet& into);

private:
    // Walks the root object: throws for bad JSON anywhere, and notes where each member lies.
    explicit LedgerSkim(simdjson::padded_string_view input);
    // The members besides "seen", parsed whole, decoded and checked.
    LedgerData decode() const;

    // The text of the first of each member (the others are only checked), inside the input.
    std::optional<std::string_view> m_version, m_days, m_cursors, m_booked, m_unreadable, m_rebuiltFrom;
    bool m_seenFound = false;
    bool m_seenTexts = false;      // the seen member is an array of texts only
    std::ptrdiff_t m_seenStart = 0; // where it starts, from the start of the input
    qsizetype m_seenCount = 0;
};
