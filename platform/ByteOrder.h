// Numbers inside byte buffers, little-endian as the board's records and the SDK's files keep them.
#pragma once

#include <cstdint>

namespace veldmark::platform {

inline std::uint16_t LoadLe16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

inline std::uint32_t LoadLe32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(LoadLe16(at)) | static_cast<std::uint32_t>(LoadLe16(at + 2))
                                                          << 16;
}

inline void StoreLe16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void StoreLe32(std::uint8_t* at, std::uint32_t value) {
    StoreLe16(at, static_cast<std::uint16_t>(value));
    StoreLe16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace veldmark::platform
