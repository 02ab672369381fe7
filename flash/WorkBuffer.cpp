/*
 * Gets the flash steps' large buffers from the platform allocator; the filled kind adds a memset,
 * skipped when the buffer is null.
 */
#include "flash/WorkBuffer.h"

#include <cstring>

namespace veldmark {

WorkBuffer AllocateUnfilledWorkBuffer(std::size_t size) {
    return WorkBuffer(platform::AllocateLarge(size));
}

WorkBuffer AllocateWorkBuffer(std::size_t size, std::uint8_t fill) {
    WorkBuffer buffer = AllocateUnfilledWorkBuffer(size);
    if (buffer) {
        std::memset(buffer.get(), fill, size);
    }
    return buffer;
}

}  // namespace veldmark
