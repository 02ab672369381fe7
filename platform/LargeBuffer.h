// Memory for buffers of up to the whole flash: null when the system has none to give.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veldmark::platform {

// Large buffers are laid on huge pages where the system offers them: touching a 64 MiB image
// page by page otherwise costs more than reading the file.
std::uint8_t* AllocateLarge(std::size_t size);
void FreeLarge(std::uint8_t* bytes);

}  // namespace veldmark::platform
