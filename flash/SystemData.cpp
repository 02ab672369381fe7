/*
 * Checks two fields of the identity record and puts the job's copy of the record into a NOR sector
 * while keeping the sector's other bytes. UpdateSystemDataSector reads the whole sector into
 * memory, lays the record over it, erases the sector and programs it again in two halves. The
 * Linux and legacy variants differ only in the sector and offset they hand to it.
 * context.systemData must be filled before an update, and the updates do not call the two checks
 * themselves.
 */
#include "flash/SystemData.h"

#include <algorithm>
#include <cstring>

#include "device/BoardLayout.h"
#include "flash/ReadBack.h"
#include "flash/WorkBuffer.h"
#include "res/StringTable.h"

namespace veldmark {

namespace {

constexpr std::uint32_t kHalfSector = device::kNorSectorSize / 2;
constexpr std::uint32_t kHalfSectorWords = kHalfSector / device::kNorWordSize;

bool AllBytesAre(const std::uint8_t* first, std::uint32_t count, std::uint8_t value) {
    return std::all_of(first, first + count, [value](std::uint8_t b) { return b == value; });
}

}  // namespace

// Refuses only a field that is 0xFF throughout, as erased flash reads, or zero throughout; a
// single other byte is enough to pass.
std::int32_t CheckSerialNumber(const std::uint8_t* record) {
    const std::uint8_t* serial = record + layout::kSerialNumberOffset;
    if (AllBytesAre(serial, layout::kSerialNumberSize, 0xFF) ||
        AllBytesAre(serial, layout::kSerialNumberSize, 0x00)) {
        return -1;
    }
    return 0;
}

std::int32_t CheckMacAddress(const std::uint8_t* record) {
    const std::uint8_t* mac = record + layout::kMacAddressOffset;
    // In an Ethernet address this bit of the first byte marks a group, which cannot be one
    // device's own address: a first byte of 0x01 is refused, 0x02 passes.
    constexpr std::uint8_t kGroupBit = 0x01;
    if (AllBytesAre(mac, layout::kMacAddressSize, 0xFF) ||
        AllBytesAre(mac, layout::kMacAddressSize, 0x00) || (mac[0] & kGroupBit) != 0) {
        return -1;
    }
    return 0;
}

// recordOffset plus the record's size must stay within one sector, since the record is copied to
// that place in the sector's buffer.
StepStatus UpdateSystemDataSector(JobContext& context, const std::string& label,
                                  std::uint32_t sectorBase, std::uint32_t recordOffset) {
    JobDisplay& display = context.display;
    device::DeviceLibrary& device = context.device;
    const device::DeviceHandle handle = context.job.deviceHandle;

    display.SetStatusText(res::Format(ids::kStatusAllocating, label));
    const WorkBuffer sector = AllocateWorkBuffer(device::kNorSectorSize, device::kErasedByte);
    if (!sector) {
        ShowError(display, ids::kWorkMemoryFailed, label);
        return kStepFailedAndShown;
    }
    // Both halves must be in memory before the erase: from then on this buffer is the only source
    // for the bytes around the record.
    for (std::uint32_t a = sectorBase; a < sectorBase + device::kNorSectorSize; a += kHalfSector) {
        display.SetStatusText(res::Format(ids::kStatusFlashRead, label, a));
        if (device.fmReadDataBuffer(handle, sector.get() + (a - sectorBase), a, kHalfSectorWords) !=
            0) {
            ShowError(display, ids::kFlashReadFailed, label);
            return kStepFailedAndShown;
        }
    }
    if (context.job.skipUnchanged &&
        std::memcmp(sector.get() + recordOffset, context.systemData.data(),
                    layout::kSystemDataSize) == 0) {
        ++context.outcome.sectorsSkipped;
        return kStepDone;  // the record is already there: erasing and programming would change
                           // nothing
    }
    // With skipUnchanged a blank sector is not erased, and an erased half is not programmed.
    const auto blank = [](const std::uint8_t* bytes, std::size_t length) {
        return std::all_of(bytes, bytes + length,
                           [](std::uint8_t b) { return b == device::kErasedByte; });
    };
    const bool skip = context.job.skipUnchanged;
    // Has to be found out before the record is copied in, as the buffer then no longer shows what
    // the flash holds.
    const bool wasBlank = skip && blank(sector.get(), device::kNorSectorSize);
    std::memcpy(sector.get() + recordOffset, context.systemData.data(), layout::kSystemDataSize);
    display.SetStatusText(res::Format(ids::kStatusSectorErase, label, sectorBase));
    if (wasBlank) {
        ++context.outcome.sectorsSkipped;
    } else if (device.fmSectorErase(handle, sectorBase) != 0) {
        ShowError(display, ids::kSectorEraseFailed, label);
        return kStepFailedAndShown;
    }
    for (std::uint32_t a = sectorBase; a < sectorBase + device::kNorSectorSize; a += kHalfSector) {
        display.SetStatusText(res::Format(ids::kStatusFlashWrite, label, a));
        const std::uint8_t* half = sector.get() + (a - sectorBase);
        // This half already reads as 0xFF, either from the erase or because the sector was blank.
        // With a record in the first half and nothing else in the sector, only the first half is
        // programmed.
        if (skip && blank(half, kHalfSector)) {
            continue;
        }
        // The read-back runs only after a program call that succeeded, and covers this half with
        // the kept bytes as well as the record.
        if (device.fmWriteDataBuffer(handle, half, a, kHalfSectorWords) != 0 ||
            (context.job.verifyAfterWrite && !NorHolds(context, a, half, kHalfSector))) {
            ShowError(display, ids::kFlashWriteFailed, label);
            return kStepFailedAndShown;
        }
    }
    return kStepDone;
}

StepStatus UpdateSystemDataLinux(JobContext& context, const std::string& label) {
    return UpdateSystemDataSector(context, label, layout::kLinuxSystemDataSector,
                                  layout::kLinuxSystemDataOffset);
}

StepStatus UpdateSystemDataLegacy(JobContext& context, const std::string& label) {
    return UpdateSystemDataSector(context, label, layout::kLegacySystemDataSector,
                                  layout::kLegacySystemDataOffset);
}

}  // namespace veldmark
