#include "flash/PartitionLookup.h"

namespace veldmark {

std::int32_t FindSystemPartition(device::DeviceLibrary& device, device::DeviceHandle handle,
                                 PartitionInfo& info) {
    constexpr std::uint32_t kWords = layout::kPartitionInfoSize / device::kNorWordSize;
    // A read that delivers another name is simply repeated, from the same address.
    for (int attempt = 0; attempt < kPartitionLookupReads; ++attempt) {
        if (device.fmReadDataBuffer(handle, info.bytes.data(), layout::kPartitionInfoAddress,
                                    kWords) != 0) {
            return -1;
        }
        if (info.IsSystemPartition()) {
            return 0;
        }
    }
    return -1;
}

}  // namespace veldmark
