// A new board's identity from a pool: the board's own record read first, told to the ledger, and
// kept when it is valid; otherwise the pool's next identity reserved in the ledger, written into
// the record, and committed, released or voided as the write ended. And what every job that
// reads a board's identity tells the ledger of it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "job/JobContext.h"
#include "store/RecordStore.h"

namespace veldmark {

struct ProvisionRequest {
    std::string pool;
    // Rework: a valid identity is replaced too, the old one retired with the reason.
    bool replace = false;
    std::string reason;
    // Called once the board's own identity has been told to the ledger, before any identity is
    // issued: the boards of one batch wait there for each other, so that no board is issued an
    // identity another board of the batch carries.
    std::function<void()> beforeIssuing = {};
};

// On the context's open board, its identity record in its SPI flash: kept, provisioned or
// replaced, into context.outcome.identity. kStepDone, or kStepFailedAndShown after its message (a
// device step's, or 3038 with the store's reason). context.systemData holds the record as captured
// at the start.
StepStatus ProvisionIdentity(JobContext& context, store::RecordStore& store,
                             const ProvisionRequest& request,
                             const store::RecordStore::LedgerTag& tag);

// A valid identity a job read on tag's board, told to the ledger (RecordStore::SeeIdentity): the
// note says "reconciled" or "found" where the ledger changed, with any clashes; "" otherwise.
Result<IdentityNote> SeeIdentity(store::RecordStore& store, const SystemDataRecord& record,
                                 const store::RecordStore::LedgerTag& tag);

// What any job that read the board's identity adds to its outcome: the note of SeeIdentity when
// it has something to say; nothing for an identity that is not valid, one the ledger already
// held as this board's, or a ledger that cannot be asked.
std::optional<IdentityNote> NoteOfAnyJob(store::RecordStore& store, const SystemDataRecord& record,
                                         const store::RecordStore::LedgerTag& tag);

}  // namespace veldmark
