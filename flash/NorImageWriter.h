// Image files into the NOR flash, sector by sector in 64 KiB pieces, and the whole-chip erase.
#pragma once

#include <cstdint>
#include <string>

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
// job's snapshot of the file, when it has one, stands for the file. -1 after its message box;
// the board stays open.
std::int32_t WriteNorImage(JobContext& context, const std::string& path, std::uint32_t start,
                           std::uint32_t end, std::uint32_t length, const std::string& label);

// Reads each ticked slot's file once into the job's snapshots, for several boards' jobs to share:
// a file that shrank or cannot be read since the checks is found before any board is opened.
// shared: into memory shared read-only with child processes (the boards' workers), sealed before
// any of them starts. False after the message box the image writer would show.
bool TakeImageSnapshots(JobContext& context, bool shared = false);

// A snapshot a board's worker was handed: its bytes mapped from the parent's shared memory.
// False with reason when they cannot be.
bool OpenSharedSnapshot(ImageSnapshot& snapshot, std::string& reason);

// Erases all 512 sectors, one progress step every 16; with skipUnchanged, only those that are
// neither blank nor already holding their slot's bytes. On a failed sector: its message box,
// -1; the board stays open for the job's ending.
std::int32_t EraseNorChip(JobContext& context);

}  // namespace veldmark
