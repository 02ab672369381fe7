// The board's two flash chips as every layer sees them: one definition of each size and unit.
#pragma once

#include <cstdint>

namespace veldmark::device {

inline constexpr std::uint32_t kNorSize = 0x4000000;      // 64 MiB parallel NOR flash
inline constexpr std::uint32_t kNorSectorSize = 0x20000;  // erase unit
inline constexpr std::uint32_t kNorSectorCount = kNorSize / kNorSectorSize;      // 512
inline constexpr std::uint32_t kNorLastSectorStart = kNorSize - kNorSectorSize;  // 0x3FE0000
inline constexpr std::uint32_t kNorProgramChunk = 0x10000;  // bytes per fmWriteDataBuffer call
inline constexpr std::uint32_t kNorWordSize = 2;            // NOR lengths count 16-bit words

inline constexpr std::uint32_t kSpiSize = 0x200000;         // 2 MiB SPI flash
inline constexpr std::uint32_t kSpiBlockSize = 0x10000;     // SPIFLASH_block_erase unit
inline constexpr std::uint32_t kSpiSectorSize = 0x1000;     // SPIFLASH_sector_erase unit
inline constexpr std::uint32_t kSpiPageSize = 256;          // SPIFLASH_page_program unit
inline constexpr std::uint32_t kSpiMaxReadChunk = 0x10000;  // largest read the program asks for

inline constexpr std::uint8_t kErasedByte = 0xFF;

// How many units of unit bytes a range of size bytes from a unit's start touches.
constexpr std::int32_t UnitsTouched(std::uint32_t size, std::uint32_t unit) {
    return static_cast<std::int32_t>((std::uint64_t{size} + unit - 1) / unit);
}
// The NOR sectors an image of size bytes erases, and the program calls it takes.
constexpr std::int32_t SectorsTouched(std::uint32_t size) {
    return UnitsTouched(size, kNorSectorSize);
}
constexpr std::int32_t ChunksTouched(std::uint32_t size) {
    return UnitsTouched(size, kNorProgramChunk);
}

// The board table handed to EnumAttachIPDev.
inline constexpr int kMaxBoards = 256;

}  // namespace veldmark::device
