// A new board's identity from a pool: the board's own record read first and kept when it is
// valid; otherwise the pool's next identity reserved in the ledger, written into the record,
// and committed, released or voided as the write ended. And the reconciliation every job that
// reads a board's identity does: an identity the ledger holds as reserved or voided that a board
// carries is committed to it.
#pragma once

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
};

// On the context's open board, its identity record in its SPI flash: kept, provisioned or
// replaced, into context.outcome.identity. 0, or -1 after its message (a device step's, or 3038
// with the store's reason). context.systemData holds the record as captured at the start.
std::int32_t ProvisionIdentity(JobContext& context, store::RecordStore& store,
                               const ProvisionRequest& request,
                               const store::RecordStore::LedgerTag& tag);

// The record a board carries, as the ledger knows it after any job: the note of a
// reconciliation when the ledger held it as reserved or voided (now committed to tag's board);
// nothing otherwise (or when the ledger cannot be asked).
std::optional<IdentityNote> ReconcileIdentity(store::RecordStore& store,
                                              const SystemDataRecord& record,
                                              const store::RecordStore::LedgerTag& tag);

}  // namespace veldmark
