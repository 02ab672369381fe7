// Where things live on the board: one definition of each place.
#pragma once

#include <cstdint>

#include "device/FlashGeometry.h"

namespace veldmark::layout {

// SPI flash.
inline constexpr std::uint32_t kSpiBootFileAddress = 0x0;       // "tq5spiboot.bin"
inline constexpr std::uint32_t kSpiSystemDataAddress = 0xFC00;  // the board's identity record
inline constexpr std::uint32_t kSpiBoot2FileAddress = 0x10000;  // "tq5boot2.bin"
// The SPI sector holding the identity record: no boot file write may erase it.
inline constexpr std::uint32_t kSpiSystemDataSector =
    kSpiSystemDataAddress - kSpiSystemDataAddress % device::kSpiSectorSize;  // 0xF000

// The SystemData record and its NOR places (the sector holding it, the record's offset there).
inline constexpr std::uint32_t kSystemDataSize = 256;
inline constexpr std::uint32_t kSerialNumberOffset = 0;
inline constexpr std::uint32_t kSerialNumberSize = 8;
inline constexpr std::uint32_t kMacAddressOffset = 32;
inline constexpr std::uint32_t kMacAddressSize = 6;
inline constexpr std::uint32_t kLinuxSystemDataSector = 0x17E0000;
inline constexpr std::uint32_t kLinuxSystemDataOffset = 0x1FC00;
inline constexpr std::uint32_t kLinuxSystemDataAddress =
    kLinuxSystemDataSector + kLinuxSystemDataOffset;  // 0x17FFC00
inline constexpr std::uint32_t kLegacySystemDataSector = 0x0;
inline constexpr std::uint32_t kLegacySystemDataOffset = 0xC00;
inline constexpr std::uint32_t kLegacySystemDataAddress =
    kLegacySystemDataSector + kLegacySystemDataOffset;  // 0xC00

// The partition record that locates the system partition.
inline constexpr std::uint32_t kPartitionInfoAddress = 0x70000;
inline constexpr std::uint32_t kPartitionInfoSize = 88;

}  // namespace veldmark::layout
