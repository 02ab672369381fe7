#include "flash/SpiBootWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "device/BoardLayout.h"
#include "device/FlashGeometry.h"
#include "flash/ReadBack.h"
#include "flash/Sha256.h"
#include "flash/SpiBracket.h"
#include "flash/WorkBuffer.h"
#include "platform/File.h"
#include "res/StringTable.h"

namespace veldmark {

namespace {

// The unit EraseSpiRange erases at a on its way to end: a 64 KiB block while a whole block ends
// strictly before end, a 4 KiB sector for the rest.
std::int64_t SpiEraseUnitAt(std::int64_t a, std::int64_t end) {
    return a + device::kSpiBlockSize < end ? device::kSpiBlockSize : device::kSpiSectorSize;
}

// The end of the area a boot file at address may fill: the next file's place, or the chip's end.
std::uint32_t SpiAreaEnd(std::uint32_t address) {
    return address < layout::kSpiBoot2FileAddress ? layout::kSpiBoot2FileAddress : device::kSpiSize;
}

bool BootFileFitsItsArea(std::uint32_t address, std::int64_t length) {
    if (length > std::int64_t{device::kSpiSize}) {
        return false;  // whatever its place: the SPI flash cannot hold it
    }
    const std::int64_t end = std::int64_t{address} + length;
    const std::int64_t erasedEnd = SpiEraseEnd(address, length);
    const std::int64_t recordSectorEnd = layout::kSpiSystemDataSector + device::kSpiSectorSize;
    const bool reachesRecord =
        length > 0 && address < recordSectorEnd && erasedEnd > layout::kSpiSystemDataSector;
    return end <= SpiAreaEnd(address) && !reachesRecord;
}

// length bytes of the file into buffer; false when it cannot be opened or read whole.
bool ReadBootFile(const std::string& path, std::uint8_t* buffer, std::int32_t length,
                  bool& opened) {
    auto file = platform::File::OpenForReading(path);
    opened = file.isOpen();
    const auto wanted = static_cast<std::size_t>(length);
    // A folder opens, but is no file to read, whatever size the system gives it.
    const auto info = file.Info();
    return opened && info && info->regular && file.ReadUpTo(buffer, wanted) == wanted;
}

}  // namespace

StepStatus ReadSystemDataFromSpi(JobContext& context, const std::string& label) {
    JobDisplay& display = context.display;
    display.SetStatusText(res::Format(ids::kStatusSpiRead));
    SpiBracket spi(context);
    if (!spi.Open()) {
        ShowError(display, ids::kSpiOpenFailed, label);
        return kStepFailedAndShown;
    }
    if (context.device.SPIFLASH_read_data(context.job.deviceHandle, layout::kSpiSystemDataAddress,
                                          context.systemData.data(),
                                          layout::kSystemDataSize) != 0) {
        ShowError(display, ids::kSpiReadFailed, label);
        return kStepFailedAndShown;  // the bracket closes after the box
    }
    if (spi.Close() != 0) {
        ShowError(display, ids::kSpiCloseFailed, label);
        return kStepFailedAndShown;
    }
    return kStepDone;
}

std::int64_t SpiEraseEnd(std::int64_t start, std::int64_t length) {
    const std::int64_t end = start + length;
    std::int64_t a = start;
    while (a < end) {
        a += SpiEraseUnitAt(a, end);
    }
    return a;
}

std::int32_t EraseSpiRange(JobContext& context, std::int32_t start, std::int32_t length) {
    device::DeviceLibrary& device = context.device;
    const device::DeviceHandle handle = context.job.deviceHandle;
    const std::int64_t end = std::int64_t{start} + length;
    for (std::int64_t a = start; a < end;) {
        const std::int64_t unit = SpiEraseUnitAt(a, end);
        const auto address = static_cast<std::uint32_t>(a);
        const std::int32_t result = unit == device::kSpiBlockSize
                                        ? device.SPIFLASH_block_erase(handle, address)
                                        : device.SPIFLASH_sector_erase(handle, address);
        if (result != 0) {
            return -1;
        }
        a += unit;
    }
    return 0;
}

std::int64_t QueryFileLength(const std::string& path) {
    if (path.empty()) {
        return -1;
    }
    const auto info = platform::File::OpenForReading(path).Info();
    if (!info) {
        return -1;
    }
    // Whole: a length cut to 32 bits would pass a 4 GiB file off as a small one.
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(info->size, std::numeric_limits<std::int64_t>::max()));
}

void WriteSpiBootFile(JobContext& context, const std::string& path, std::uint32_t spiAddress) {
    JobDisplay& display = context.display;
    device::DeviceLibrary& device = context.device;
    const device::DeviceHandle handle = context.job.deviceHandle;

    display.SetStatusText(res::Format(ids::kStatusSpiCheck));
    const std::int64_t fileLength = QueryFileLength(path);
    if (fileLength < 0) {
        ShowError(display, ids::kFileOpenFailed, path);
        return;
    }
    // No boot file may take the identity record with it: it is never written back.
    if (!BootFileFitsItsArea(spiAddress, fileLength)) {
        ShowError(display, ids::kBootFileTooLarge, path);
        return;
    }
    const auto length = static_cast<std::int32_t>(fileLength);  // within the SPI flash now
    const WorkBuffer file = AllocateWorkBuffer(
        RoundUp(static_cast<std::uint32_t>(length), device::kSpiPageSize), device::kErasedByte);
    const WorkBuffer flash =
        AllocateWorkBuffer(static_cast<std::size_t>(length), device::kErasedByte);
    if (!file || !flash) {
        ShowError(display, ids::kWorkMemoryFailed, path);
        return;
    }
    bool opened = false;
    if (!ReadBootFile(path, file.get(), length, opened)) {
        ShowError(display, opened ? ids::kFileReadFailed : ids::kFileOpenFailed, path);
        return;
    }
    if (context.recordFiles) {
        context.outcome.files.push_back(
            {spiAddress == layout::kSpiBootFileAddress ? "spi-boot" : "spi-boot2", 0, path,
             spiAddress, static_cast<std::uint64_t>(length),
             Sha256Hex(file.get(), static_cast<std::size_t>(length))});
    }

    SpiBracket spi(context);
    if (!spi.Open()) {
        ShowError(display, ids::kSpiOpenFailed, path);
        return;
    }
    const std::uint64_t end = std::uint64_t{spiAddress} + static_cast<std::uint32_t>(length);
    for (std::uint64_t a = spiAddress; a < end; a += device::kSpiMaxReadChunk) {
        const auto piece =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(end - a, device::kSpiMaxReadChunk));
        if (device.SPIFLASH_read_data(handle, static_cast<std::uint32_t>(a),
                                      flash.get() + (a - spiAddress), piece) != 0) {
            ShowError(display, ids::kSpiReadFailed, path);
            return;
        }
    }
    if (std::memcmp(flash.get(), file.get(), static_cast<std::size_t>(length)) == 0) {
        return;  // already there: nothing is erased or programmed
    }
    display.SetStatusText(res::Format(ids::kStatusSpiErase));
    if (EraseSpiRange(context, static_cast<std::int32_t>(spiAddress), length) != 0) {
        ShowError(display, ids::kSpiEraseFailed, path);
        return;
    }
    display.SetStatusText(res::Format(ids::kStatusSpiWrite));
    for (std::int32_t offset = 0; offset < length; offset += device::kSpiPageSize) {
        // Only a negative result is a failure.
        if (device.SPIFLASH_page_program(handle, spiAddress + static_cast<std::uint32_t>(offset),
                                         file.get() + offset, device::kSpiPageSize) < 0) {
            spi.Close();
            ShowError(display, ids::kSpiWriteFailed, path);
            return;
        }
    }
    if (context.job.verifyAfterWrite &&
        !SpiHolds(context, spiAddress, file.get(), static_cast<std::uint32_t>(length))) {
        spi.Close();
        ShowError(display, ids::kSpiWriteFailed, path);
    }
}

}  // namespace veldmark
