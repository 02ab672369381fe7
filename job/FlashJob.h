// The job state: filled by the option handlers and the execute command, read by the worker.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "device/DeviceLibrary.h"
#include "device/FlashGeometry.h"
#include "job/ImageSlot.h"

namespace veldmark {

inline constexpr std::uint32_t kPartitionUnknown = 0xFFFFFFFF;

struct FlashJob {
    bool legacySdkMode = false;
    bool chipErase = false;
    bool writeSystemData = false;
    // Options beyond the window's template, off unless the operator turns them on: every range
    // read back after it is programmed; device calls that would change nothing left out.
    bool verifyAfterWrite = false;
    bool skipUnchanged = false;
    // Chip erase with skipUnchanged: the sectors it left as they were, as they already held a
    // slot's final bytes.
    std::bitset<device::kNorSectorCount> keptSectors;
    std::array<bool, kSlotCount> slotEnabled{};
    std::array<std::string, kSlotCount> slotFile;
    std::array<std::uint32_t, kSlotCount> slotAddress{};
    std::array<std::uint32_t, kSlotCount> slotSize{};
    std::array<std::uint32_t, kSlotCount> slotEnd{};
    std::string romPath;
    std::string sysPath;
    std::int32_t sysFileSize = 0;
    std::uint32_t sysPartitionStart = kPartitionUnknown;
    std::uint32_t sysBlockSize = kPartitionUnknown;
    std::uint32_t sysSectorSize = kPartitionUnknown;
    device::DeviceHandle deviceHandle = 0;  // only a value above 0 is an open board
    std::int32_t progressTotal = 0;
    std::int32_t progressCount = 0;
};

}  // namespace veldmark
