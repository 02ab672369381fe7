// On PostgreSQL, each station name belongs to one login: the one that first wrote a job row or a
// heartbeat under it. A station's login may write under its own names alone, so another station's
// login can neither forge its passes nor take its heartbeat; the store's owner and the engineers
// may write under any name (history --import of a station's record).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldmark::store {

// What a refusal of the server says first, so that a station can tell it from a store away.
inline constexpr std::string_view kNameHeldRefusal = "is another login's";

// The statements that make the names' table (on both engines) and, on PostgreSQL (schema given,
// quoted), the check that holds the jobs and the heartbeats to it.
std::vector<std::string> StationNameStatements(bool postgres, const std::string& schema);

}  // namespace veldmark::store
