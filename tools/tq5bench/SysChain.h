// Decoding the SYS file's block chain from a board's NOR flash, as the board's boot code reads
// it: the partition record at 0x70000, then block by block with every header and check verified.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veldmark::bench {

// length bytes of the NOR flash from address; nothing when the range lies outside it.
using NorReader = std::function<std::optional<std::vector<std::uint8_t>>(std::uint64_t address,
                                                                         std::uint64_t length)>;

struct BlockFault {
    std::uint64_t index;
    std::uint32_t address;
    std::string what;
};

struct SysChainReport {
    bool found = false;   // a "sys" partition record that can describe a chain
    std::string problem;  // why nothing could be decoded, when found is false or blocks is 0
    std::uint32_t start = 0, blockSize = 0, sectorSize = 0;
    std::uint32_t fileSize = 0;
    std::string fileName;
    std::uint64_t fileTime = 0;  // 100 ns units since 1601
    std::uint64_t blocks = 0;
    std::vector<BlockFault> faults;
    std::vector<std::uint8_t> carried;  // the file's bytes from the sound blocks
};

SysChainReport DecodeSysChain(const NorReader& read);

// A FILETIME as "YYYY-MM-DD hh:mm:ss".
std::string FileTimeText(std::uint64_t ticks);

}  // namespace veldmark::bench
