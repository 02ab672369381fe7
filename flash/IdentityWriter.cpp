#include "flash/IdentityWriter.h"

#include <algorithm>
#include <array>

#include "device/BoardLayout.h"
#include "device/FlashGeometry.h"
#include "flash/SpiBracket.h"
#include "res/StringTable.h"

namespace veldmark {

namespace {

using Sector = std::array<std::uint8_t, device::kSpiSectorSize>;
constexpr std::uint32_t kRecordOffset =
    layout::kSpiSystemDataAddress - layout::kSpiSystemDataSector;

}  // namespace

IdentityWrite WriteSpiIdentity(JobContext& context, const SystemDataRecord& record,
                               const std::string& label) {
    JobDisplay& display = context.display;
    device::DeviceLibrary& device = context.device;
    const device::DeviceHandle handle = context.job.deviceHandle;
    SpiBracket spi(context);
    if (!spi.Open()) {
        ShowError(display, ids::kSpiOpenFailed, label);
        return IdentityWrite::NotBegun;
    }
    Sector sector{};
    if (device.SPIFLASH_read_data(handle, layout::kSpiSystemDataSector, sector.data(),
                                  device::kSpiSectorSize) != 0) {
        ShowError(display, ids::kSpiReadFailed, label);
        return IdentityWrite::NotBegun;
    }
    Sector wanted = sector;
    std::copy(record.begin(), record.end(), wanted.begin() + kRecordOffset);
    const auto current = sector.begin() + kRecordOffset;
    // Programming only clears bits: where the record's new bytes need no bit set again (a
    // blank identity's erased bytes), its one page is programmed in one call and the sector
    // is never erased, so a failure leaves it as it was.
    const bool programmable =
        std::equal(record.begin(), record.end(), current,
                   [](std::uint8_t to, std::uint8_t from) { return (from & to) == to; });
    if (programmable && wanted != sector) {
        // Only a negative result is a failure.
        if (device.SPIFLASH_page_program(handle, layout::kSpiSystemDataAddress, record.data(),
                                         layout::kSystemDataSize) < 0) {
            ShowError(display, ids::kSpiWriteFailed, label);
            return IdentityWrite::Unproven;
        }
    } else if (wanted != sector) {
        // From the erase on, the board's record is no longer what it was.
        if (device.SPIFLASH_sector_erase(handle, layout::kSpiSystemDataSector) != 0) {
            ShowError(display, ids::kSpiEraseFailed, label);
            return IdentityWrite::Unproven;
        }
        for (std::uint32_t page = 0; page < device::kSpiSectorSize; page += device::kSpiPageSize) {
            const auto first = wanted.begin() + page;
            if (std::all_of(first, first + device::kSpiPageSize,
                            [](std::uint8_t b) { return b == device::kErasedByte; })) {
                continue;  // erased already
            }
            // Only a negative result is a failure.
            if (device.SPIFLASH_page_program(handle, layout::kSpiSystemDataSector + page,
                                             wanted.data() + page, device::kSpiPageSize) < 0) {
                ShowError(display, ids::kSpiWriteFailed, label);
                return IdentityWrite::Unproven;
            }
        }
    }
    Sector readBack{};
    if (device.SPIFLASH_read_data(handle, layout::kSpiSystemDataSector, readBack.data(),
                                  device::kSpiSectorSize) != 0) {
        ShowError(display, ids::kSpiReadFailed, label);
        return IdentityWrite::Unproven;
    }
    if (readBack != wanted) {
        ShowError(display, ids::kSpiWriteFailed, label);
        return IdentityWrite::Unproven;
    }
    // Read back whole: the record is on the board, whatever the close says.
    if (spi.Close() != 0) {
        ShowError(display, ids::kSpiCloseFailed, label);
    }
    return IdentityWrite::Written;
}

}  // namespace veldmark
