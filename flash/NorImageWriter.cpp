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

constexpr std::uint32_t kProgramWords = device::kNorProgramChunk / device::kNorWordSize;

}  // namespace

std::int32_t ReadWholeFile(const std::string& path, std::uint8_t* buffer, std::int32_t length) {
    auto file = platform::File::OpenForReading(path);
    if (!file.isOpen() || length < 0) {
        return -1;
    }
    // A read error, or a file that ends before length bytes, is a failure.
    const auto wanted = static_cast<std::size_t>(length);
    return file.ReadUpTo(buffer, wanted) == wanted ? 0 : -1;
}

namespace {

// The slot whose label a message carries, 1 to 5; 0 for none.
int SlotNumberOf(const std::string& label) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (label == kImageSlots[slot].messageLabel) {
            return slot + 1;
        }
    }
    return 0;
}

// A file of the job in the job's outcome, its SHA-256 (taken while the file was read) filled in
// when this object goes. Nothing when no record is kept.
class FileDigest {
  public:
    FileDigest(JobContext& context, JobFile file, std::shared_future<std::string> sha256)
        : outcome_(context.outcome), sha256_(std::move(sha256)) {
        if (!context.recordFiles) {
            return;
        }
        index_ = outcome_.files.size();
        outcome_.files.push_back(std::move(file));
    }
    ~FileDigest() {
        if (sha256_.valid() && index_ < outcome_.files.size()) {
            outcome_.files[index_].sha256 = sha256_.get();
        }
    }
    FileDigest(const FileDigest&) = delete;
    FileDigest& operator=(const FileDigest&) = delete;

  private:
    JobOutcome& outcome_;
    std::size_t index_ = SIZE_MAX;
    std::shared_future<std::string> sha256_;
};

// The job's snapshot of the file, if it took one.
const ImageSnapshot* SnapshotOf(const FlashJob& job, const std::string& path,
                                std::uint32_t length) {
    for (const auto& snapshot : job.slotSnapshots) {
        if (snapshot && snapshot->path == path && snapshot->length == length) {
            return snapshot.get();
        }
    }
    return nullptr;
}

// The sector at a as the image leaves it: its bytes from start, erased bytes past its end.
void FinalSectorBytes(const std::uint8_t* image, std::uint32_t start, std::uint32_t end,
                      std::uint32_t a, std::uint8_t* out) {
    const std::uint32_t imageBytes = a < end ? std::min(end - a, device::kNorSectorSize) : 0;
    std::memcpy(out, image + (a - start), imageBytes);
    std::memset(out + imageBytes, device::kErasedByte, device::kNorSectorSize - imageBytes);
}

// What skipUnchanged found a sector to need before its pieces are programmed.
enum class SectorNeeds { EraseAndProgram, Program, Nothing };

// Reads the sector and compares it with the bytes the job leaves there: a read that fails
// leaves the sector to be written as without the option.
SectorNeeds CompareSector(JobContext& context, std::uint32_t a, const std::uint8_t* final,
                          std::uint8_t* cells) {
    if (!ReadNor(context, a, cells, device::kNorSectorSize)) {
        return SectorNeeds::EraseAndProgram;
    }
    if (std::memcmp(cells, final, device::kNorSectorSize) == 0) {
        return SectorNeeds::Nothing;
    }
    return IsBlank(cells, device::kNorSectorSize) ? SectorNeeds::Program
                                                  : SectorNeeds::EraseAndProgram;
}

}  // namespace

StepStatus WriteNorImage(JobContext& context, const std::string& path, std::uint32_t start,
                         std::uint32_t end, std::uint32_t length, const std::string& label) {
    JobDisplay& display = context.display;
    device::DeviceLibrary& device = context.device;
    FlashJob& job = context.job;

    display.SetStatusText(res::Format(ids::kStatusAllocating, label));
    const ImageSnapshot* snapshot = SnapshotOf(job, path, length);
    WorkBuffer read;
    std::shared_future<std::string> sha256;
    if (snapshot) {
        sha256 = snapshot->sha256;
    } else {
        display.SetStatusText(res::Format(ids::kStatusFileRead, label, start));
        read =
            ReadPaddedImage(display, path, length, label, context.recordFiles ? &sha256 : nullptr);
        if (!read) {
            return kStepFailedAndShown;
        }
    }
    const std::uint8_t* image = snapshot ? snapshot->bytes.get() : read.get();
    // Hashed for the job's record beside the device's work; done when this call returns.
    const FileDigest digest(context, {"image", SlotNumberOf(label), path, start, length, ""},
                            sha256);
    // With skipUnchanged each sector is read first: one that already holds its final bytes is
    // neither erased nor programmed, a blank one is not erased. A skipped call still steps.
    std::vector<SectorNeeds> needs(device::SectorsTouched(end - start),
                                   SectorNeeds::EraseAndProgram);
    std::vector<std::uint8_t> final;
    std::vector<std::uint8_t> cells;
    if (job.skipUnchanged) {
        final.resize(device::kNorSectorSize);
        cells.resize(device::kNorSectorSize);
    }
    const auto sectorIndex = [start](std::uint32_t a) {
        return (a - start) / device::kNorSectorSize;
    };
    for (std::uint32_t a = start; a < end; a += device::kNorSectorSize) {
        if (StopsHere(context)) {
            return kStepFailedAndShown;
        }
        SectorNeeds& need = needs[sectorIndex(a)];
        const std::size_t sector = a / device::kNorSectorSize;
        if (job.skipUnchanged && (!job.chipErase || job.keptSectors.test(sector))) {
            FinalSectorBytes(image, start, end, a, final.data());
            need = CompareSector(context, a, final.data(), cells.data());
        } else if (job.chipErase) {
            need = SectorNeeds::Program;  // erased with the chip
        }
        if (job.chipErase && need != SectorNeeds::EraseAndProgram) {
            continue;  // the chip erase made the steps of erasing
        }
        if (need != SectorNeeds::EraseAndProgram) {
            ++context.outcome.sectorsSkipped;
        }
        // Every sector the image touches is erased before the first piece is programmed. A
        // sector the chip erase kept but this image changes is erased here.
        display.SetStatusText(res::Format(ids::kStatusSectorErase, label, a));
        if (need == SectorNeeds::EraseAndProgram &&
            device.fmSectorErase(job.deviceHandle, a) != 0) {
            ShowError(display, ids::kSectorEraseFailed, label);
            return kStepFailedAndShown;
        }
        if (!job.chipErase) {
            StepProgress(job, display);
        }
    }
    for (std::uint32_t a = start; a < end; a += device::kNorProgramChunk) {
        if (StopsHere(context)) {
            return kStepFailedAndShown;
        }
        display.SetStatusText(res::Format(ids::kStatusFlashWrite, label, a));
        const std::uint8_t* piece = image + (a - start);
        const bool changesNothing = needs[sectorIndex(a)] == SectorNeeds::Nothing ||
                                    (job.skipUnchanged && IsBlank(piece, device::kNorProgramChunk));
        if (!changesNothing &&
            (device.fmWriteDataBuffer(job.deviceHandle, piece, a, kProgramWords) != 0 ||
             (job.verifyAfterWrite && !NorHolds(context, a, piece, device::kNorProgramChunk)))) {
            ShowError(display, ids::kFlashWriteFailed, label);
            return kStepFailedAndShown;
        }
        StepProgress(job, display);
    }
    return kStepDone;
}

}  // namespace veldmark
