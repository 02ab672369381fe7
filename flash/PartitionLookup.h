// Reads the board's partition record and accepts it only as the system partition's.
#pragma once

#include <cstdint>

#include "device/DeviceLibrary.h"
#include "job/PartitionInfo.h"

namespace veldmark {

inline constexpr int kPartitionLookupReads = 16;

// 0 when a read of the record at NOR 0x70000 gives the name "sys" (info then holds that read);
// -1 after a failed read or 16 reads of another name.
std::int32_t FindSystemPartition(device::DeviceLibrary& device, device::DeviceHandle handle,
                                 PartitionInfo& info);

}  // namespace veldmark
