// What a station's login may take of the ledger, on PostgreSQL. A station takes an identity only
// by reserving it for a board, and a real line's boards need few at a time and few a minute: a
// login (not the store's owner, not an engineer) holds at most kMostOpenReservations unsettled
// and takes at most kMostTakesPerMinute a minute. A pool's place moved past without an entry (a
// jump: the identity there is lost to the line) is noted in the audit trail, and a login makes at
// most kMostJumpsPerMinute a minute; past any bound the transaction is refused in words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldmark::store {

inline constexpr std::int64_t kMostOpenReservations = 64;
inline constexpr std::int64_t kMostTakesPerMinute = 600;
inline constexpr std::int64_t kMostJumpsPerMinute = 10;

// The words each refusal holds, as the program recognises them.
inline constexpr const char* kTakeRefusal = "more than a line's boards need";

// The statements that make the bounds, in the schema named (quoted).
std::vector<std::string> LedgerBoundStatements(const std::string& schema);

}  // namespace veldmark::store
