#include "flash/NorImageWriter.h"

#include <cstring>

#include "device/FlashGeometry.h"
#include "flash/WorkBuffer.h"
#include "job/Progress.h"
#include "platform/UniqueFd.h"
#include "res/StringTable.h"

namespace veldmark {

namespace {

constexpr std::uint32_t kProgramWords = device::kNorProgramChunk / device::kNorWordSize;

}  // namespace

std::int32_t ReadWholeFile(const std::string& path, std::uint8_t* buffer, std::int32_t length) {
    const auto file = platform::UniqueFd::OpenForReading(path);
    if (!file.isOpen() || length < 0) {
        return -1;
    }
    // A read error, or a file that ends before length bytes, is a failure.
    const auto wanted = static_cast<std::size_t>(length);
    return platform::ReadUpTo(file.get(), buffer, wanted) == wanted ? 0 : -1;
}

std::int32_t WriteNorImage(JobContext& context, const std::string& path, std::uint32_t start,
                           std::uint32_t end, std::uint32_t length, const std::string& label) {
    JobDisplay& display = context.display;
    device::DeviceLibrary& device = context.device;
    FlashJob& job = context.job;

    display.SetStatusText(res::Format(ids::kStatusAllocating, label));
    const std::uint64_t padded = RoundUp(length, device::kNorProgramChunk);
    const WorkBuffer image = AllocateUnfilledWorkBuffer(padded);
    if (!image) {
        ShowError(display, ids::kWorkMemoryFailed, label);
        return -1;
    }
    display.SetStatusText(res::Format(ids::kStatusFileRead, label, start));
    if (ReadWholeFile(path, image.get(), static_cast<std::int32_t>(length)) != 0) {
        ShowError(display, ids::kImageReadFailed, label);
        return -1;
    }
    // The last piece is padded with erased bytes.
    std::memset(image.get() + length, device::kErasedByte, padded - length);
    if (!job.chipErase) {
        // Every sector the image touches is erased before the first piece is programmed.
        for (std::uint32_t a = start; a < end; a += device::kNorSectorSize) {
            display.SetStatusText(res::Format(ids::kStatusSectorErase, label, a));
            if (device.fmSectorErase(job.deviceHandle, a) != 0) {
                ShowError(display, ids::kSectorEraseFailed, label);
                return -1;
            }
            StepProgress(job, display);
        }
    }
    for (std::uint32_t a = start; a < end; a += device::kNorProgramChunk) {
        display.SetStatusText(res::Format(ids::kStatusFlashWrite, label, a));
        if (device.fmWriteDataBuffer(job.deviceHandle, image.get() + (a - start), a,
                                     kProgramWords) != 0) {
            ShowError(display, ids::kFlashWriteFailed, label);
            return -1;
        }
        StepProgress(job, display);
    }
    return 0;
}

std::int32_t EraseNorChip(JobContext& context) {
    JobDisplay& display = context.display;
    FlashJob& job = context.job;
    std::int32_t erased = 0;
    for (std::uint32_t a = 0; a <= device::kNorLastSectorStart; a += device::kNorSectorSize) {
        display.SetStatusText(res::Format(ids::kStatusChipErase, a));
        if (context.device.fmSectorErase(job.deviceHandle, a) != 0) {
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
