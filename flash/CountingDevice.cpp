/*
 * Passes program and NOR erase calls on to the wrapped library and, when one returns 0, adds its
 * work to the job's outcome. The result goes back unchanged, so callers see what the wrapped
 * library said. Counting follows the call, so a failed one adds nothing, even if it changed part
 * of the flash.
 */
#include "flash/CountingDevice.h"

#include <filesystem>
#include <system_error>

#include "device/FlashGeometry.h"
#include "platform/Paths.h"

namespace veldmark {

std::int32_t CountingDevice::fmWriteDataBuffer(device::DeviceHandle h, const void* buf,
                                               std::uint32_t addr, std::uint32_t words) {
    const std::int32_t result = device_.fmWriteDataBuffer(h, buf, addr, words);
    if (result == 0) {
        // Widened before multiplying so a large count cannot wrap; 256 words add 512 bytes.
        outcome_->bytesWritten += std::uint64_t{words} * device::kNorWordSize;
    }
    return result;
}

std::int32_t CountingDevice::fmSectorErase(device::DeviceHandle h, std::uint32_t addr) {
    const std::int32_t result = device_.fmSectorErase(h, addr);
    if (result == 0) {
        ++outcome_->sectorsErased;
    }
    return result;
}

std::int32_t CountingDevice::fmWriteProgram(device::DeviceHandle h, const char* path) {
    const std::int32_t result = device_.fmWriteProgram(h, path);
    if (result == 0 && path != nullptr) {
        // The library programs the whole file; its path comes in the system's narrow encoding.
        std::error_code error;
        // The call gives no byte count, so the file is measured afterwards. If that fails, the
        // total stays as it was and the call's result still stands.
        const auto size = std::filesystem::file_size(
            platform::PathFromUtf8(platform::Utf8FromSystemNarrow(path)), error);
        if (!error) {
            outcome_->bytesWritten += size;
        }
    }
    return result;
}

std::int32_t CountingDevice::SPIFLASH_page_program(device::DeviceHandle h, std::uint32_t addr,
                                                   const void* buf, std::uint32_t bytes) {
    const std::int32_t result = device_.SPIFLASH_page_program(h, addr, buf, bytes);
    if (result == 0) {
        outcome_->bytesWritten += bytes;
    }
    return result;
}

}  // namespace veldmark
