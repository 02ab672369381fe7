#include "session/Provisioning.h"

#include <algorithm>

#include "device/BoardLayout.h"
#include "flash/IdentityText.h"
#include "flash/IdentityWriter.h"
#include "flash/SpiBootWriter.h"
#include "flash/SystemData.h"
#include "job/Progress.h"
#include "res/StringTable.h"

namespace veldmark {

namespace {

constexpr const char* kCaptureLabel = "ｼｽﾃﾑﾃﾞｰﾀ取込";
constexpr const char* kWriteLabel = "ｼｽﾃﾑﾃﾞｰﾀ書込";

IdentityNote NoteOf(const char* action, const SystemDataRecord& record) {
    IdentityNote note;
    note.action = action;
    note.serialHex = SerialHex(record.data());
    note.serialText = SerialPrintable(record.data());
    note.mac = FormatMac(record.data());
    return note;
}

// Whether the ledger pairs this serial number or this MAC with another identity: the same
// identity on two boards, or a board whose record was copied.
bool SeenElsewhere(store::RecordStore& store, const IdentityNote& kept) {
    const auto entries = store.LedgerFor(kept.serialHex, kept.mac);
    return entries && std::any_of(entries->begin(), entries->end(), [&](const auto& entry) {
               return entry.serialHex != kept.serialHex || entry.mac != kept.mac;
           });
}

}  // namespace

std::int32_t ProvisionIdentity(JobContext& context, store::RecordStore& store,
                               const ProvisionRequest& request,
                               const store::RecordStore::LedgerTag& tag) {
    // A pool that is not there is said before the board is read, whatever the board holds.
    if (const auto pool = store.FindPool(request.pool); !pool) {
        ShowErrorWithReason(context.display, pool.reason(), ids::kIdentityUnavailable,
                            request.pool);
        return -1;
    }
    if (ReadSystemDataFromSpi(context, kCaptureLabel) != 0) {
        return -1;
    }
    context.outcome.captured = true;
    const SystemDataRecord& captured = context.systemData;
    const bool valid =
        CheckSerialNumber(captured.data()) == 0 && CheckMacAddress(captured.data()) == 0;
    if (valid && !request.replace) {
        IdentityNote kept = NoteOf("kept", captured);
        if (const auto reconciled = ReconcileIdentity(store, captured, tag)) {
            kept = *reconciled;
        }
        kept.duplicate = SeenElsewhere(store, kept);
        context.outcome.identity = kept;
        context.display.SetProgressPosition(kProgressFull);
        context.display.SetStatusText(kCompletionText);
        return 0;
    }
    IdentityNote note;
    if (valid) {
        // Rework: the identity replaced is never issued again.
        note.retiredSerialHex = SerialHex(captured.data());
        note.retiredMac = FormatMac(captured.data());
        if (const auto retired =
                store.Retire(note.retiredSerialHex, note.retiredMac, request.reason, tag);
            !retired) {
            ShowErrorWithReason(context.display, retired.reason(), ids::kIdentityUnavailable,
                                request.pool);
            return -1;
        }
    }
    const auto reserved = store.Reserve(request.pool, tag);
    if (!reserved) {
        ShowErrorWithReason(context.display, reserved.reason(), ids::kIdentityUnavailable,
                            request.pool);
        return -1;
    }
    SystemDataRecord record = captured;
    std::copy(reserved->serial.begin(), reserved->serial.end(),
              record.begin() + layout::kSerialNumberOffset);
    for (std::uint32_t i = 0; i < layout::kMacAddressSize; ++i) {
        record[layout::kMacAddressOffset + i] =
            static_cast<std::uint8_t>(reserved->mac >> (8 * (layout::kMacAddressSize - 1 - i)));
    }
    const IdentityWrite written = WriteSpiIdentity(context, record, kWriteLabel);
    const char* state = written == IdentityWrite::Written    ? store::kCommitted
                        : written == IdentityWrite::NotBegun ? store::kReleased
                                                             : store::kVoided;
    // The ledger is told even when the write failed: a voided identity is never issued again.
    const auto settled = store.Settle(*reserved, state, tag);
    if (written != IdentityWrite::Written) {
        return -1;
    }
    if (!settled) {
        ShowErrorWithReason(context.display, settled.reason(), ids::kIdentityUnavailable,
                            request.pool);
        return -1;
    }
    IdentityNote done = NoteOf(request.replace && valid ? "replaced" : "provisioned", record);
    done.pool = request.pool;
    done.retiredSerialHex = note.retiredSerialHex;
    done.retiredMac = note.retiredMac;
    context.outcome.identity = done;
    context.display.SetProgressPosition(kProgressFull);
    context.display.SetStatusText(kCompletionText);
    return 0;
}

std::optional<IdentityNote> ReconcileIdentity(store::RecordStore& store,
                                              const SystemDataRecord& record,
                                              const store::RecordStore::LedgerTag& tag) {
    IdentityNote note = NoteOf("reconciled", record);
    const auto reconciled = store.Reconcile(note.serialHex, note.mac, tag);
    if (!reconciled || !*reconciled) {
        return std::nullopt;
    }
    return note;
}

}  // namespace veldmark
