// The job state: filled by the option handlers and the execute command, read by the worker.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device/DeviceLibrary.h"
#include "job/ImageSlot.h"

namespace veldmark {

inline constexpr std::uint32_t kPartitionUnknown = 0xFFFFFFFF;

struct FlashJob {
    bool legacySdkMode = false;
    bool chipErase = false;
    bool writeSystemData = false;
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
