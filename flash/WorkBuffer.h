// Heap buffers of the flash steps: a buffer that cannot be had is null, so the step can report it
// and end cleanly instead of throwing out of the worker.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace veldmark {

using WorkBuffer = std::unique_ptr<std::uint8_t[]>;

// size bytes set to fill, or null when the memory is not there.
inline WorkBuffer AllocateWorkBuffer(std::size_t size, std::uint8_t fill) {
    WorkBuffer buffer(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
    if (buffer) {
        std::memset(buffer.get(), fill, size);
    }
    return buffer;
}

// size rounded up to the next multiple of unit (a multiple stays as it is).
inline std::uint64_t RoundUp(std::uint64_t size, std::uint64_t unit) {
    return (size + unit - 1) / unit * unit;
}

}  // namespace veldmark
