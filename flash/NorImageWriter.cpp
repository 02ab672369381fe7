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
#include "platform/BoardWorkers.h"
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

// The image file's length bytes, padded with erased bytes to whole program pieces; null after
// the message box the writer shows for a buffer it cannot have or a file it cannot read.
// With sha256 given, the file's digest is taken while it is read.
WorkBuffer ReadPaddedImage(JobDisplay& display, const std::string& path, std::uint32_t length,
                           const std::string& label, std::shared_future<std::string>* sha256) {
    const std::uint64_t padded = RoundUp(length, device::kNorProgramChunk);
    WorkBuffer image = AllocateUnfilledWorkBuffer(padded);
    if (!image) {
        ShowError(display, ids::kWorkMemoryFailed, label);
        return image;
    }
    {
        std::optional<DigestWhileReading> digest;
        if (sha256 != nullptr) {
            digest.emplace(image.get());
        }
        if (!ReadFileHashing(path, image.get(), length, digest ? &*digest : nullptr)) {
            ShowError(display, ids::kImageReadFailed, label);
            return WorkBuffer{};
        }
        if (digest) {
            *sha256 = digest->Finish(length);
        }
    }
    std::memset(image.get() + length, device::kErasedByte, padded - length);
    return image;
}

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

bool IsBlank(const std::uint8_t* bytes, std::size_t length) {
    return std::all_of(bytes, bytes + length,
                       [](std::uint8_t b) { return b == device::kErasedByte; });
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

std::int32_t WriteNorImage(JobContext& context, const std::string& path, std::uint32_t start,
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
            return -1;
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
            return -1;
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
            return -1;
        }
        if (!job.chipErase) {
            StepProgress(job, display);
        }
    }
    for (std::uint32_t a = start; a < end; a += device::kNorProgramChunk) {
        if (StopsHere(context)) {
            return -1;
        }
        display.SetStatusText(res::Format(ids::kStatusFlashWrite, label, a));
        const std::uint8_t* piece = image + (a - start);
        const bool changesNothing = needs[sectorIndex(a)] == SectorNeeds::Nothing ||
                                    (job.skipUnchanged && IsBlank(piece, device::kNorProgramChunk));
        if (!changesNothing &&
            (device.fmWriteDataBuffer(job.deviceHandle, piece, a, kProgramWords) != 0 ||
             (job.verifyAfterWrite && !NorHolds(context, a, piece, device::kNorProgramChunk)))) {
            ShowError(display, ids::kFlashWriteFailed, label);
            return -1;
        }
        StepProgress(job, display);
    }
    return 0;
}

namespace {

// The padded image in memory shared read-only with the boards' workers, read straight into it.
std::shared_ptr<const platform::SharedBytes> ReadSharedImage(
    JobDisplay& display, const std::string& path, std::uint32_t length, const std::string& label,
    std::shared_future<std::string>* sha256) {
    const std::uint64_t padded = RoundUp(length, device::kNorProgramChunk);
    std::string reason;
    std::shared_ptr<platform::SharedBytes> shared = platform::SharedBytes::Create(padded, reason);
    if (!shared) {
        ShowErrorWithReason(display, reason, ids::kWorkMemoryFailed, label);
        return nullptr;
    }
    {
        std::optional<DigestWhileReading> digest;
        if (sha256 != nullptr) {
            digest.emplace(shared->data());
        }
        if (!ReadFileHashing(path, shared->data(), length, digest ? &*digest : nullptr)) {
            ShowError(display, ids::kImageReadFailed, label);
            return nullptr;
        }
        if (digest) {
            // Sealing maps the bytes again, read-only and elsewhere: the digest is had first.
            *sha256 = digest->Finish(length);
            sha256->wait();
        }
    }
    std::memset(shared->data() + length, device::kErasedByte, padded - length);
    if (!shared->Seal(reason)) {
        ShowErrorWithReason(display, reason, ids::kWorkMemoryFailed, label);
        return nullptr;
    }
    return shared;
}

}  // namespace

bool TakeImageSnapshots(JobContext& context, bool shared) {
    FlashJob& job = context.job;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!job.slotEnabled[slot]) {
            continue;
        }
        const std::uint32_t length = job.slotSize[slot];
        const std::string& label = kImageSlots[slot].messageLabel;
        auto snapshot = std::make_shared<ImageSnapshot>();
        std::shared_future<std::string>* const sha256 =
            context.recordFiles ? &snapshot->sha256 : nullptr;
        snapshot->path = job.slotFile[slot];
        snapshot->length = length;
        if (shared) {
            const auto bytes =
                ReadSharedImage(context.display, job.slotFile[slot], length, label, sha256);
            if (!bytes) {
                return false;
            }
            snapshot->sharedHandle = bytes->handle();
            snapshot->sharedSize = bytes->size();
            snapshot->bytes = std::shared_ptr<const std::uint8_t[]>(bytes, bytes->bytes());
        } else {
            WorkBuffer bytes =
                ReadPaddedImage(context.display, job.slotFile[slot], length, label, sha256);
            if (!bytes) {
                return false;
            }
            snapshot->bytes =
                std::shared_ptr<const std::uint8_t[]>(bytes.release(), WorkBufferRelease{});
        }
        job.slotSnapshots[slot] = std::move(snapshot);
    }
    return true;
}

bool OpenSharedSnapshot(ImageSnapshot& snapshot, std::string& reason) {
    std::shared_ptr<const platform::SharedBytes> bytes =
        platform::SharedBytes::Open(snapshot.sharedHandle, snapshot.sharedSize, reason);
    if (!bytes) {
        return false;
    }
    snapshot.bytes = std::shared_ptr<const std::uint8_t[]>(bytes, bytes->bytes());
    return true;
}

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

std::int32_t EraseNorChip(JobContext& context) {
    JobDisplay& display = context.display;
    FlashJob& job = context.job;
    job.keptSectors.reset();
    std::vector<std::uint8_t> cells(job.skipUnchanged ? device::kNorSectorSize : 0);
    std::vector<std::uint8_t> final(cells.size());
    std::int32_t erased = 0;
    for (std::uint32_t a = 0; a <= device::kNorLastSectorStart; a += device::kNorSectorSize) {
        if (StopsHere(context)) {
            return -1;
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
            return -1;
        }
        if (++erased % kChipEraseSectorsPerStep == 0) {
            StepProgress(job, display);
        }
    }
    return 0;
}

}  // namespace veldmark
