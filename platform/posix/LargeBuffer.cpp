#include "platform/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace veldmark::platform {

namespace {

constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

}  // namespace

std::uint8_t* AllocateLarge(std::size_t size) {
    const std::size_t bytes = size == 0 ? 1 : size;
    const bool huge = bytes >= kHugePageSize;
    // aligned_alloc wants a multiple of the alignment; the padding is never used.
    const std::size_t reserved =
        huge ? (bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize : bytes;
    if (reserved < bytes) {
        return nullptr;
    }
    void* memory = huge ? std::aligned_alloc(kHugePageSize, reserved) : std::malloc(reserved);
    if (memory != nullptr && huge) {
        // Only a hint: without huge pages the buffer works the same, page by page.
        ::madvise(memory, reserved, MADV_HUGEPAGE);
    }
    return static_cast<std::uint8_t*>(memory);
}

void FreeLarge(std::uint8_t* bytes) {
    std::free(bytes);
}

}  // namespace veldmark::platform
