// The SDK's SYS file into the system partition as a chain of checked blocks.
#pragma once

#include <cstdint>

#include "job/JobContext.h"

namespace veldmark {

// The number of blocks a file of fileSize bytes needs with blocks of blockSize bytes.
std::uint64_t SysBlockCount(std::uint64_t fileSize, std::uint32_t blockSize);

// Whether the partition values can carry the chain: blocks larger than their 256-byte header,
// even and starting at an even address (one program call of blockSize / 2 words each), no
// larger than a sector, and a chain that ends within the NOR flash and whose every block has a
// 16-bit index of its own.
bool SysChainFits(std::uint32_t start, std::uint32_t blockSize, std::uint32_t sectorSize,
                  std::uint64_t fileSize);

// Writes the job's SYS file into the system partition: block 0 carries the file's size, time
// stamp and name; every block its header and 12-bit check, data padded with 0xFF; one program
// call per block, one progress step per sector of blocks. The file's measured size is read into
// memory first. kStepDone, or kStepFailedAndShown after its message box.
StepStatus WriteSysFile(JobContext& context);

}  // namespace veldmark
