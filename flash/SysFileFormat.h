// The SYS file as it lies in the system partition: a chain of equal blocks, each with a 16-byte
// header and a 12-bit check; block 0 also carries the file's size, time stamp and name.
#pragma once

#include <cstdint>

namespace veldmark::sysformat {

// SysBlockHeader: eight little-endian 16-bit words.
inline constexpr std::uint32_t kBlockHeaderSize = 16;
inline constexpr std::uint32_t kBlockIndexOffset = 0;
inline constexpr std::uint32_t kPrevIndexOffset = 2;
inline constexpr std::uint32_t kNextIndexOffset = 4;
inline constexpr std::uint32_t kCheckOffset = 8;
inline constexpr std::uint16_t kNoPreviousBlock = 0xFFFF;
// Indices are 16 bits and 0xFFFF means "no previous block": blocks 0 to 0xFFFE, no more.
inline constexpr std::uint64_t kMaxChainBlocks = 0xFFFF;
inline constexpr std::uint16_t kCheckMask = 0x0FFF;
// The fixed words at offsets 6, 10, 12 and 14.
inline constexpr std::uint32_t kFixedWordOffsets[] = {6, 10, 12, 14};
inline constexpr std::uint16_t kFixedWordValues[] = {0xFFFF, 0x0000, 0xFFFF, 0xFFFF};

// SysFileHeader: the first 256 bytes of block 0.
inline constexpr std::uint32_t kFileHeaderSize = 256;
inline constexpr std::uint32_t kFileSizeOffset = 16;
inline constexpr std::uint32_t kFileHeaderFixedOffset = 20;
inline constexpr std::uint32_t kFileHeaderFixedValue = 4;
inline constexpr std::uint32_t kFileTimeOffset = 24;
inline constexpr std::uint32_t kFileTimeSize = 8;
inline constexpr std::uint32_t kFileNameOffset = 32;
inline constexpr std::uint32_t kFileNameSize = 12;  // "tq5core.sys" and its NUL

// The two byte sums over a block (even and odd places, each wrapping at 16 bits) plus a last odd
// byte; only its low 12 bits matter, and they equal those of the plain byte sum.
std::int32_t SumBlockBytes(const std::uint8_t* buffer, std::int32_t n);

// (~sum) & 0x0FFF for a block whose check field is 0.
inline std::uint16_t BlockCheck(std::int32_t sum) {
    return static_cast<std::uint16_t>(~static_cast<std::uint32_t>(sum) & kCheckMask);
}

}  // namespace veldmark::sysformat
