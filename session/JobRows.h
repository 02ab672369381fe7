// A job as the record store keeps it, made from what its JSON-lines record holds (so a job of
// either front end, and a line of an earlier record brought in, make the same row).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "job/JobContext.h"
#include "platform/Result.h"
#include "store/JobRow.h"

namespace veldmark {

// A fresh job id: a random (version 4) UUID.
std::string NewJobId();

// The id of an older record line that carries none: a UUID made from the line's SHA-256, so
// bringing the same line in twice finds it there.
std::string JobIdOfLine(const std::string& line);

// A serial number's bytes in hex as text: '.' for each byte that is not printable ASCII.
std::string PrintableOfHex(const std::string& hex);

// The identity record's serial number and MAC address as the store keeps them.
store::IdentitySeen IdentitySeenOf(const std::uint8_t* record);

// A job record's object as the store's row: its id, time, program, board, job, options, files,
// identity at the start, result, status, messages, first difference and seconds. What a record
// line cannot be read as (a line of another program, or one cut short) is refused with why.
Result<store::JobRow> JobRowFromRecord(const nlohmann::json& record);

}  // namespace veldmark
