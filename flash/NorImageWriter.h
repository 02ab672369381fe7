// Image files into the NOR flash, sector by sector in 64 KiB pieces (NorImageWriter.cpp), and
// the whole-chip erase (NorChipErase.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "flash/ImageSnapshots.h"
#include "job/JobContext.h"

namespace veldmark {

// Exactly length bytes from the start of the file into buffer: 0, or -1 when the file cannot be
// opened or read or ends before length bytes. Shows nothing.
std::int32_t ReadWholeFile(const std::string& path, std::uint8_t* buffer, std::int32_t length);

// Writes the image file at start (a sector start) up to end (start + length): erases every
// sector the image touches first, unless the job erased the whole chip, then programs 64 KiB
// pieces, the last one padded with 0xFF. One progress step per erase and per piece. With the
// job's skipUnchanged, calls that would change nothing are left out (their steps still made);
// with verifyAfterWrite every piece is read back, a difference failing as the write would. The
// job's snapshot of the file, when it has one, stands for the file. kStepFailedAndShown after
// its message box; the board stays open.
StepStatus WriteNorImage(JobContext& context, const std::string& path, std::uint32_t start,
                         std::uint32_t end, std::uint32_t length, const std::string& label);

// Erases all 512 sectors, one progress step every 16; with skipUnchanged, only those that are
// neither blank nor already holding their slot's bytes. On a failed sector: its message box,
// kStepFailedAndShown; the board stays open for the job's ending.
StepStatus EraseNorChip(JobContext& context);

}  // namespace veldmark
