/*
 * Turns the operator's ticks and texts into a checked job, then opens the board and starts the
 * worker on it. The checks come first and need only the job, the display and the files, so a
 * refused request leaves the controls unlocked and no board opened. The request becomes either an
 * image job or an SDK restore job, and each fills the job's fields and its count of progress
 * steps. The second half works on that same job in the context, adding the device handle and the
 * system partition's place, so it must follow a preparation that returned true.
 */
#include "session/ExecuteCommand.h"

#include "device/FlashGeometry.h"
#include "flash/PartitionLookup.h"
#include "job/InputValidation.h"
#include "job/Progress.h"
#include "job/SdkFiles.h"
#include "res/StringTable.h"

namespace veldmark {

namespace {

// Each image may reach up to the start of the next slot's area: the address typed for the next
// slot (whether or not it is ticked), else its default. The last slot stops at 32 MiB.
std::array<std::uint32_t, kSlotCount> OverlapLimits(const ExecuteRequest& request) {
    std::array<std::uint32_t, kSlotCount> limits{};
    // Stops one short of the last slot, because each turn reads the text of slot + 1.
    for (int slot = 0; slot < kSlotCount - 1; ++slot) {
        limits[slot] = ParseHexAddress(request.addressTexts[slot + 1])
                           .value_or(kImageSlots[slot].defaultOverlapLimit);
    }
    limits[kSlotCount - 1] = kImageSlots[kSlotCount - 1].defaultOverlapLimit;
    return limits;
}

// A chip erase or a system data write counts as a task by itself, with no slot ticked.
bool AnythingSelected(const FlashJob& job) {
    bool any = job.chipErase || job.writeSystemData;
    for (const bool enabled : job.slotEnabled) {
        any = any || enabled;
    }
    return any;
}

// The image job's checks; false when the command ends (a message shown, or No answered).
bool PrepareImageJob(FlashJob& job, JobDisplay& display, const ExecuteRequest& request) {
    const auto limits = OverlapLimits(request);
    if (!AnythingSelected(job)) {
        ShowError(display, ids::kNoTaskSelected);
        return false;
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!job.slotEnabled[slot]) {
            continue;  // its fields keep whatever they held
        }
        const std::string label = kImageSlots[slot].messageLabel;
        const auto address = ParseSlotAddress(request.addressTexts[slot]);
        // Stored before the check, so a refused text leaves kInvalidAddress here and not an
        // earlier job's address. The size below is kept the same way.
        job.slotAddress[slot] = address.value_or(kInvalidAddress);
        if (!address) {
            ShowErrorWithReason(display, address.reason(), ids::kInvalidAddress, label);
            return false;
        }
        job.slotFile[slot] = request.fileTexts[slot];
        const auto size = CheckImageFile(job.slotFile[slot], job.slotAddress[slot]);
        job.slotSize[slot] = size.value_or(kInvalidAddress);
        if (!size) {
            ShowErrorWithReason(display, size.reason(), ids::kInvalidFileName, label);
            return false;
        }
        // The end is one past the image's last byte, and an end equal to the limit already asks.
        // An image of 0x10000 bytes at 0x20000 ends at 0x30000, so the question comes when the
        // next slot's text gives 0x30000 and not when it gives 0x40000.
        job.slotEnd[slot] = job.slotAddress[slot] + job.slotSize[slot];
        if (job.slotEnd[slot] >= limits[slot] &&
            !display.AskYesNo(res::Format(ids::kMayDestroyFollowingArea, label))) {
            return false;
        }
    }
    job.progressCount = 0;
    job.progressTotal = job.chipErase ? kImageJobFixedSteps + kChipEraseSteps : kImageJobFixedSteps;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (job.slotEnabled[slot]) {
            // A chip erase has its own steps in the total, so the slots' sectors are counted only
            // without it. A slot touching 3 sectors and 5 chunks adds 8 steps, or 5 when the chip
            // is erased.
            if (!job.chipErase) {
                job.progressTotal += device::SectorsTouched(job.slotSize[slot]);
            }
            job.progressTotal += device::ChunksTouched(job.slotSize[slot]);
        }
    }
    if (job.writeSystemData) {
        job.progressTotal += kSystemDataUpdateSteps;
    }
    return true;
}

// An SDK file of the job: its header must name this board's type. False after the message
// that says which check failed (a path too long to keep counts as one that cannot be opened).
bool CheckSdkFile(JobDisplay& display, const std::optional<std::string>& path, int openFailed,
                  int typeInvalid) {
    const auto boardType = path ? ReadSdkBoardType(*path) : std::nullopt;
    if (!boardType) {
        ShowError(display, openFailed);
        return false;
    }
    if (*boardType != sdk::kBoardType) {
        ShowError(display, typeInvalid);
        return false;
    }
    return true;
}

// The SDK restore job's checks of the SDK's ROM and SYS files.
bool PrepareSdkRestoreJob(FlashJob& job, JobDisplay& display, const std::string& sdkPath) {
    const auto romPath = JoinSdkPath(sdkPath, sdk::kRomFileName);
    // A path that could not be joined is kept as empty text, and CheckSdkFile, given the optional
    // itself, ends the job with the open failure.
    job.romPath = romPath.value_or("");
    if (!CheckSdkFile(display, romPath, ids::kRomOpenFailed, ids::kRomBoardTypeInvalid)) {
        return false;
    }
    const auto sysPath = JoinSdkPath(sdkPath, sdk::kSysFileName);
    job.sysPath = sysPath.value_or("");
    if (!CheckSdkFile(display, sysPath, ids::kSysOpenFailed, ids::kSysBoardTypeInvalid)) {
        return false;
    }
    const auto sysSize = CheckImageFile(job.sysPath, 0);
    if (!sysSize) {
        // Going on would erase the chip, write no SYS file and still end in "done".
        job.sysFileSize = 0;
        ShowErrorWithReason(display, sysSize.reason(), ids::kSysFileSizeInvalid, job.sysPath);
        return false;
    }
    job.sysFileSize = static_cast<std::int32_t>(*sysSize);
    job.progressCount = 0;
    job.progressTotal =
        job.sysFileSize / static_cast<std::int32_t>(device::kNorSectorSize) + kSdkRestoreFixedSteps;
    return true;
}

}  // namespace

bool LockAndOpenBoard(JobContext& context, std::int32_t board) {
    JobDisplay& display = context.display;
    display.LockControls();
    display.SetStatusText(res::Format(ids::kStatusConnecting));
    context.job.deviceHandle = context.device.OpenIPDev(board, 0);
    if (context.job.deviceHandle <= 0) {
        // A negative result is an error and no handle, so the job keeps 0 in its place.
        context.job.deviceHandle = 0;
        ShowError(display, ids::kCannotConnect, board);
        display.SetStatusText(res::Format(ids::kStatusBlank));
        EndJob(context);
        return false;
    }
    return true;
}

bool CheckJobRequest(FlashJob& job, JobDisplay& display, const std::string& sdkPath,
                     const ExecuteRequest& request) {
    // The ticks go into the job first because the image job's checks read them from there, not
    // from the request.
    job.legacySdkMode = request.options.legacySdkMode;
    job.chipErase = request.options.chipErase;
    job.writeSystemData = request.options.writeSystemData;
    job.slotEnabled = request.options.slotEnabled;
    job.verifyAfterWrite = request.options.verifyAfterWrite;
    job.skipUnchanged = request.options.skipUnchanged;
    return job.legacySdkMode ? PrepareSdkRestoreJob(job, display, sdkPath)
                             : PrepareImageJob(job, display, request);
}

bool PrepareJob(JobContext& context, const ExecuteRequest& request) {
    // Cleared before the checks, so a request refused by them does not leave the previous job's
    // outcome standing.
    context.outcome = JobOutcome{};
    context.display.SetProgressPosition(kProgressEmpty);
    return CheckJobRequest(context.job, context.display, context.startupSdkPath, request);
}

void StartJobOnBoard(JobContext& context, std::int32_t board, const WorkerStarter& startWorker) {
    FlashJob& job = context.job;
    JobDisplay& display = context.display;
    if (!LockAndOpenBoard(context, board)) {
        return;
    }
    PartitionInfo info;
    // A lookup that fails shows no message and does not stop the job; the three fields then keep
    // what they held.
    if (FindSystemPartition(context.device, job.deviceHandle, info) == 0) {
        job.sysPartitionStart = info.start();
        job.sysBlockSize = info.blockSize();
        job.sysSectorSize = info.sectorSize();
    }
    // Set before the start, because a worker thread may already be running when startWorker
    // returns; a failed start takes it back.
    context.outcome.started = true;
    if (!startWorker()) {
        context.outcome.started = false;
        // Closed before the message, so the board is not held open while the message is shown.
        CloseBoard(context);
        ShowError(display, ids::kThreadStartFailed);
        display.SetStatusText(res::Format(ids::kStatusBlank));
        EndJob(context);
    }
}

void OnExecute(JobContext& context, const ExecuteRequest& request,
               std::span<const std::int32_t> boardNumbers, const WorkerStarter& startWorker) {
    // The request is checked before the selection, so its messages and question can appear with no
    // board selected; the command then ends without a further message. The selection is a position
    // in the list, not a board number: with boards 2 and 5 listed, position 1 opens board 5 and
    // position 2 ends here.
    if (!PrepareJob(context, request) || request.selectedBoard < 0 ||
        static_cast<std::size_t>(request.selectedBoard) >= boardNumbers.size()) {
        return;
    }
    StartJobOnBoard(context, boardNumbers[static_cast<std::size_t>(request.selectedBoard)],
                    startWorker);
}

}  // namespace veldmark
