#pragma once

#include "ledgerscan/LedgerData.h"
#include "ledgerscan/LedgerStringSet.h"

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

// What is new in one transcript, read without touching the ledger: what a reader hands to the
// recorder that adds it to the ledger.
struct LedgerFileScan {
    // One reply as a reader found it.
    struct Reply {
        TokenTotals tokens; // replies = 1
        QString model;
        qint64 promptSize = 0; // only for the long-context decision
        QString conversation;
        qint64 date = 0; // seconds since 1970
        // The local day and the model key (with "@long") when the reader worked them out;
        // the recorder does it otherwise.
        QString dayKey;
        QString modelKey;
    };

    // What one line gives the ledger: a Claude reply id to count once, a reply, or both.
    struct Event {
        qsizetype key = -1; // the id's index in the file's keys; -1: no id
        bool hasReply = false;
        // A Claude Code reply, whose later lines may show more than it was counted with; the
        // merge keeps what it was counted with (LedgerData::booked).
        bool grows = false;
        Reply reply;
    };

    enum class Outcome {
        untouched, // nothing new, gone or not a regular file: not read
        emptied,   // shrank to nothing: its cursor starts again (cursor: what it keeps)
        read,
        unreadable, // a regular file that could not be opened (no permission, say): nothing read
    };
    Outcome outcome = Outcome::untouched;
    LedgerData::Cursor cursor; // where the next pass starts
    std::vector<Event> events; // in line order
    // The reply ids of the events, valid UTF-8, each once: a later line with an id the file
    // already gave (Claude Code writes a reply as several lines, the output growing) is no
    // event of its own; it raises its event's counts to what it shows.
    LedgerStringSet keys;
    std::vector<std::size_t> keyHashes; // LedgerStringSet::hashOf of each key
    std::vector<std::size_t> keyEvents; // the event of each key
};
