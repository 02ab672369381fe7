#include "flash/NorImageWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <vector>

#include "device/FlashGeometry.h"
#include "flash/DigestWhileReading.h"
#include "flash/ReadBack.h"
#include "flash/WorkBuffer.h"
#include "job/Progress.h"
#include "platform/ChildProcess.h"
#include "platform/File.h"
#include "res/StringTable.h"

namespace veldmark {

namespace {

// Chip erase with skipUnchanged: whether the sector already holds what the job's one slot that
// touches it will leave there, read from the slot's file now. Sectors that two slots touch, or
// none, are not kept: the job's bytes there depend on more than one file, or on none.
bool HoldsItsSlotsBytes(const FlashJob& job, std::uint32_t a, const std::uint8_t* cells,
                        std::uint8_t* final) {
    if (job.legacySdkMode) {
        return false;  // the SDK restore job writes no slot
    }
    int covering = -1;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::uint64_t from = job.slotAddress[slot];
        const std::uint64_t to = from + job.slotSize[slot];
        if (job.slotEnabled[slot] && from < a + std::uint64_t{device::kNorSectorSize} && to > a) {
            if (covering >= 0) {
                return false;
            }
            covering = slot;
        }
    }
    if (covering < 0) {
        return false;
    }
    const std::uint32_t offset = a - job.slotAddress[covering];
    const std::uint32_t length = std::min(job.slotSize[covering] - offset, device::kNorSectorSize);
    std::memset(final, device::kErasedByte, device::kNorSectorSize);
    const auto file = platform::File::OpenForReading(job.slotFile[covering]);
    return file.isOpen() && file.ReadAt(offset, final, length) &&
           std::memcmp(cells, final, device::kNorSectorSize) == 0;
}

}  // namespace

StepStatus EraseNorChip(JobContext& context) {
    JobDisplay& display = context.display;
    FlashJob& job = context.job;
    job.keptSectors.reset();
    std::vector<std::uint8_t> cells(job.skipUnchanged ? device::kNorSectorSize : 0);
    std::vector<std::uint8_t> final(cells.size());
    std::int32_t erased = 0;
    for (std::uint32_t a = 0; a <= device::kNorLastSectorStart; a += device::kNorSectorSize) {
        if (StopsHere(context)) {
            return kStepFailedAndShown;
        }
        display.SetStatusText(res::Format(ids::kStatusChipErase, a));
        // With skipUnchanged a blank sector is not erased, nor one that already holds its slot's
        // bytes: the image writer checks that one again against the file as it reads it.
        const bool unchanged = job.skipUnchanged &&
                               ReadNor(context, a, cells.data(), device::kNorSectorSize) &&
                               (IsBlank(cells.data(), cells.size()) ||
                                HoldsItsSlotsBytes(job, a, cells.data(), final.data()));
        if (unchanged && !IsBlank(cells.data(), cells.size())) {
            job.keptSectors.set(a / device::kNorSectorSize);
        }
        if (unchanged) {
            ++context.outcome.sectorsSkipped;
        } else if (context.device.fmSectorErase(job.deviceHandle, a) != 0) {
            ShowError(display, ids::kChipEraseFailed);
            return kStepFailedAndShown;
        }
        if (++erased % kChipEraseSectorsPerStep == 0) {
            StepProgress(job, display);
        }
    }
    return kStepDone;
}

}  // namespace veldmark
