// The SPI flash: the capture of the identity record and the SDK's two boot files, each written
// only where the flash does not already hold it.
#pragma once

#include <cstdint>
#include <string>

#include "job/JobContext.h"

namespace veldmark {

// What the capture of the identity record is called in its messages and status, wherever a job
// takes it.
inline constexpr const char* kIdentityCaptureLabel = "ｼｽﾃﾑﾃﾞｰﾀ取込";

// The 256-byte record at SPI 0xFC00 into the job's copy: kStepDone, or kStepFailedAndShown after
// its message box (an open, read or close that failed; a failed close fails the capture too).
StepStatus ReadSystemDataFromSpi(JobContext& context, const std::string& label);

// Writes the boot file at spiAddress where the SPI flash differs from it: compared first, then
// erased and programmed in 256-byte pages padded with 0xFF. A file that would run past its
// area, or whose erase would reach the identity record's sector, is refused before the SPI
// flash is touched. Failures show their message box; the job goes on either way.
void WriteSpiBootFile(JobContext& context, const std::string& path, std::uint32_t spiAddress);

// Erases [start, start + length): 64 KiB blocks while a whole block ends strictly before the
// end, 4 KiB sectors for the rest. 0, or -1 at the first failed erase.
std::int32_t EraseSpiRange(JobContext& context, std::int32_t start, std::int32_t length);

// Where EraseSpiRange(start, length) stops erasing: the sectors may reach past the range.
std::int64_t SpiEraseEnd(std::int64_t start, std::int64_t length);

// The file's length in full, or -1 for an empty path or a file that cannot be opened.
std::int64_t QueryFileLength(const std::string& path);

}  // namespace veldmark
