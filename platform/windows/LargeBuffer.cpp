#include "platform/LargeBuffer.h"

#include <malloc.h>

namespace veldmark::platform {

namespace {

// Page-aligned, as on Linux: the flash steps copy whole pages in and out.
constexpr std::size_t kAlignment = 4096;

}  // namespace

std::uint8_t* AllocateLarge(std::size_t size) {
    return static_cast<std::uint8_t*>(_aligned_malloc(size == 0 ? 1 : size, kAlignment));
}

void FreeLarge(std::uint8_t* bytes) {
    _aligned_free(bytes);
}

}  // namespace veldmark::platform
