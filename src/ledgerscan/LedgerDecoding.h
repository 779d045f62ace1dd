#pragma once

#include "ledgerscan/LedgerData.h"

#include <simdjson.h>

#include <optional>
#include <string_view>

// The ledger file's members decoded from parsed JSON, shared by the full load and the load
// that leaves the seen set out. Each throws DecodingError for a member of the wrong shape.
namespace LedgerDecoding {

[[noreturn]] void fail(const char* what);

// "version": a whole number from 1 to the current version; above it StoredFile::Error(newerVersion).
qint64 version(simdjson::dom::element value);
// "days" and "cursors" into the ledger.
void days(simdjson::dom::element value, LedgerData& ledger);
void cursors(simdjson::dom::element value, LedgerData& ledger);
// "booked" (from version 3; null or absent leaves it empty).
void booked(simdjson::dom::element value, LedgerData& ledger);
// "unreadable" and "rebuiltFrom", when the root has them.
void notes(simdjson::dom::object root, LedgerData& ledger);

// "version", "days", "cursors" and "booked" read from a ledger's bytes up to its seen member (`head`
// ends where ',"seen":' starts), without parsing: the ledger the parsed load gives for a file
// exactly as encoding writes it, unchecked (validate() is the caller's), with no seen set.
// Nothing for any other bytes, whatever they hold. (LedgerHeadDecoding.cpp)
std::optional<LedgerData> headAsWritten(std::string_view head);

} // namespace LedgerDecoding
