// The identity record written into the SPI flash, for a new board's identity: the one job step
// that changes the board's own record, by a read-modify-write of its 4 KiB sector, proven by
// reading the sector back.
#pragma once

#include <string>

#include "job/JobContext.h"

namespace veldmark {

// How the write ended, as the identity's ledger must know it.
enum class IdentityWrite {
    NotBegun,  // nothing of the sector was erased or programmed: the board is as it was
    Written,   // the sector read back holds the record and the rest of the sector as it was
    Unproven,  // the sector was erased or programmed, and not read back whole and right
};

// Writes record at SPI 0xFC00 on the context's open board: the record's 4 KiB sector read and
// the record put in its place, the sector's other bytes kept; then, where the new record only
// clears bits of the old (a blank identity), its one page programmed in one call (a failure
// leaves the sector as it was); else the sector erased and programmed page by page. Then the
// sector read back and compared. A failing call shows its message box with label; the bracket is
// closed on every path.
IdentityWrite WriteSpiIdentity(JobContext& context, const SystemDataRecord& record,
                               const std::string& label);

}  // namespace veldmark
