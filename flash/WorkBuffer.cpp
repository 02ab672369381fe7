#include "flash/WorkBuffer.h"

#include <sys/mman.h>

#include <cstring>

namespace veldmark {

namespace {

constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

}  // namespace

WorkBuffer AllocateUnfilledWorkBuffer(std::size_t size) {
    const std::size_t bytes = size == 0 ? 1 : size;
    const bool huge = bytes >= kHugePageSize;
    // aligned_alloc wants a multiple of the alignment; the padding is never used.
    const std::size_t reserved = huge ? RoundUp(bytes, kHugePageSize) : bytes;
    if (reserved < bytes) {
        return WorkBuffer{};
    }
    WorkBuffer buffer(static_cast<std::uint8_t*>(huge ? std::aligned_alloc(kHugePageSize, reserved)
                                                      : std::malloc(reserved)));
    if (!buffer) {
        return buffer;
    }
    if (huge) {
        // Only a hint: without huge pages the buffer works the same, page by page.
        ::madvise(buffer.get(), reserved, MADV_HUGEPAGE);
    }
    return buffer;
}

WorkBuffer AllocateWorkBuffer(std::size_t size, std::uint8_t fill) {
    WorkBuffer buffer = AllocateUnfilledWorkBuffer(size);
    if (buffer) {
        std::memset(buffer.get(), fill, size);
    }
    return buffer;
}

}  // namespace veldmark
