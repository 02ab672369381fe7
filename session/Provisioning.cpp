/*
 * Gives a board an identity from a pool, or keeps the one it carries, and tells the ledger of each
 * step. ProvisionIdentity reads the record, reports a valid identity through SeeIdentity, and then
 * either stops there or retires the old one, reserves the next, writes it and settles the
 * reservation by how the write ended. Settle is called whether the write succeeded or not.
 * NoteOfAnyJob is the shorter path for other jobs: the same report, with a ledger failure passed
 * over in silence.
 */
#include "session/Provisioning.h"

#include <algorithm>

#include "device/BoardLayout.h"
#include "flash/IdentityText.h"
#include "flash/IdentityWriter.h"
#include "flash/SpiBootWriter.h"
#include "flash/SystemData.h"
#include "job/Progress.h"
#include "res/StringTable.h"
#include "session/JobRows.h"

namespace veldmark {

namespace {

constexpr const char* kWriteLabel = "ｼｽﾃﾑﾃﾞｰﾀ書込";

IdentityNote NoteOf(const char* action, const SystemDataRecord& record) {
    IdentityNote note;
    note.action = action;
    note.serialHex = SerialHex(record.data());
    note.serialText = SerialPrintable(record.data());
    note.mac = FormatMac(record.data());
    return note;
}

// Both tests must pass: a record with a good serial number but no usable MAC counts as having no
// identity, and gets a whole new one.
bool ValidIdentity(const SystemDataRecord& record) {
    return CheckSerialNumber(record.data()) == 0 && CheckMacAddress(record.data()) == 0;
}

}  // namespace

StepStatus ProvisionIdentity(JobContext& context, store::RecordStore& store,
                             const ProvisionRequest& request,
                             const store::RecordStore::LedgerTag& tag) {
    // A pool that is not there is said before the board is read, whatever the board holds.
    if (const auto pool = store.FindPool(request.pool); !pool) {
        ShowErrorWithReason(context.display, pool.reason(), ids::kIdentityUnavailable,
                            request.pool);
        return kStepFailedAndShown;
    }
    if (ReadSystemDataFromSpi(context, kIdentityCaptureLabel) != 0) {
        return kStepFailedAndShown;
    }
    context.outcome.captured = true;
    if (context.onCaptured) {
        context.onCaptured();
    }
    const SystemDataRecord& captured = context.systemData;
    const bool valid = ValidIdentity(captured);
    // What the board carries is the ledger's to know first, whatever becomes of it.
    std::optional<IdentityNote> seen;
    if (valid) {
        const auto sighting = SeeIdentity(store, captured, tag);
        if (!sighting) {
            ShowErrorWithReason(context.display, sighting.reason(), ids::kIdentityUnavailable,
                                request.pool);
            return kStepFailedAndShown;
        }
        seen = *sighting;
    }
    // Runs whether the identity will be kept or replaced, since a board that keeps its own still
    // takes part in the batch's wait.
    if (request.beforeIssuing) {
        request.beforeIssuing();
    }
    if (valid && !request.replace) {
        IdentityNote kept = *seen;
        // Only "reconciled" survives here; "found" and an empty action both turn into "kept",
        // while the found flag stays as SeeIdentity set it.
        if (kept.action != "reconciled") {
            kept.action = "kept";
        }
        context.outcome.identity = kept;
        context.display.SetProgressPosition(kProgressFull);
        context.display.SetStatusText(kCompletionText);
        return kStepDone;
    }
    IdentityNote note;
    if (valid) {
        // Rework: the identity replaced is never issued again; only this board's entry is.
        note.retiredSerialHex = SerialHex(captured.data());
        note.retiredMac = FormatMac(captured.data());
        const auto retired =
            store.Retire(note.retiredSerialHex, note.retiredMac, request.reason, tag);
        if (!retired) {
            ShowErrorWithReason(context.display, retired.reason(), ids::kIdentityUnavailable,
                                request.pool);
            return kStepFailedAndShown;
        }
        // The ledger had nothing to retire, so the old identity's fields are emptied and the
        // outcome does not claim a retirement.
        if (!*retired) {
            note.retiredSerialHex.clear();
            note.retiredMac.clear();
            note.nothingRetired = true;
        }
        note.clashes = seen->clashes;
    }
    const auto reserved = store.Reserve(request.pool, tag);
    if (!reserved) {
        ShowErrorWithReason(context.display, reserved.reason(), ids::kIdentityUnavailable,
                            request.pool);
        return kStepFailedAndShown;
    }
    // Starts from the captured bytes, so that everything but the serial number and the MAC is
    // carried over as it was read.
    SystemDataRecord record = captured;
    std::copy(reserved->serial.begin(), reserved->serial.end(),
              record.begin() + layout::kSerialNumberOffset);
    // The MAC goes in highest octet first: for 0x0200000000a1, i = 0 shifts by 40 and stores 02,
    // and i = 5 shifts by 0 and stores a1.
    for (std::uint32_t i = 0; i < layout::kMacAddressSize; ++i) {
        record[layout::kMacAddressOffset + i] =
            static_cast<std::uint8_t>(reserved->mac >> (8 * (layout::kMacAddressSize - 1 - i)));
    }
    const IdentityWrite written = WriteSpiIdentity(context, record, kWriteLabel);
    // An identity is released only when the write had not begun; after a write that began and
    // failed, the board may carry part or all of it.
    const store::LedgerState state =
        written == IdentityWrite::Written    ? store::LedgerState::Committed
        : written == IdentityWrite::NotBegun ? store::LedgerState::Released
                                             : store::LedgerState::Voided;
    // The ledger is told even when the write failed: a voided identity is never issued again.
    const auto settled = store.Settle(*reserved, state, tag);
    if (written != IdentityWrite::Written) {
        return kStepFailedAndShown;
    }
    // The board carries the new identity here, yet the step still fails, because the ledger did
    // not record how the reservation ended.
    if (!settled) {
        ShowErrorWithReason(context.display, settled.reason(), ids::kIdentityUnavailable,
                            request.pool);
        return kStepFailedAndShown;
    }
    // A board without a valid identity is "provisioned" even when replace was asked for, as there
    // was nothing to replace.
    IdentityNote done = NoteOf(request.replace && valid ? "replaced" : "provisioned", record);
    done.pool = request.pool;
    done.retiredSerialHex = note.retiredSerialHex;
    done.retiredMac = note.retiredMac;
    done.nothingRetired = note.nothingRetired;
    done.clashes = note.clashes;
    context.outcome.identity = done;
    context.display.SetProgressPosition(kProgressFull);
    context.display.SetStatusText(kCompletionText);
    return kStepDone;
}

Result<IdentityNote> SeeIdentity(store::RecordStore& store, const SystemDataRecord& record,
                                 const store::RecordStore::LedgerTag& tag) {
    IdentityNote note = NoteOf("", record);
    const auto sighting = store.SeeIdentity(note.serialHex, note.mac, tag);
    if (!sighting) {
        return sighting.failure();
    }
    // Reconciled wins when both flags are set; the found flag is copied separately so that it is
    // not lost.
    note.action = sighting->reconciled ? "reconciled" : sighting->found ? "found" : "";
    note.found = sighting->found;
    for (const auto& entry : sighting->clashes) {
        note.clashes.push_back({entry.serialHex, PrintableOfHex(entry.serialHex), entry.mac,
                                std::string(store::LedgerStateText(entry.state)), entry.board,
                                entry.station});
    }
    return note;
}

std::optional<IdentityNote> NoteOfAnyJob(store::RecordStore& store, const SystemDataRecord& record,
                                         const store::RecordStore::LedgerTag& tag) {
    if (!ValidIdentity(record)) {
        return std::nullopt;
    }
    auto note = SeeIdentity(store, record, tag);
    // A ledger failure gives no note rather than an error. An empty action still gives one when
    // the identity is a duplicate.
    if (!note || (note->action.empty() && !note->duplicate())) {
        return std::nullopt;
    }
    if (note->action.empty()) {
        note->action = "kept";  // the job kept the identity, which the ledger pairs otherwise
    }
    return *note;
}

}  // namespace veldmark
