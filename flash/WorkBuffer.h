// Heap buffers of the flash steps: a buffer that cannot be had is null, so the step can report it
// and end cleanly instead of throwing out of the worker.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/LargeBuffer.h"

namespace veldmark {

struct WorkBufferRelease {
    void operator()(std::uint8_t* bytes) const { platform::FreeLarge(bytes); }
};

using WorkBuffer = std::unique_ptr<std::uint8_t[], WorkBufferRelease>;

// size bytes set to fill, or null when the memory is not there.
WorkBuffer AllocateWorkBuffer(std::size_t size, std::uint8_t fill);

// As AllocateWorkBuffer, its bytes left as they come, for a buffer about to be read into: a
// 64 MiB image is then touched once, by the read, not twice.
WorkBuffer AllocateUnfilledWorkBuffer(std::size_t size);

// size rounded up to the next multiple of unit (a multiple stays as it is).
inline std::uint64_t RoundUp(std::uint64_t size, std::uint64_t unit) {
    return (size + unit - 1) / unit * unit;
}

}  // namespace veldmark
