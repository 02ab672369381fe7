// The job's image files read once, for several boards' jobs to share: in this process's memory,
// or in memory shared read-only with the boards' workers.
#pragma once

#include <cstdint>
#include <future>
#include <string>

#include "flash/WorkBuffer.h"
#include "job/JobContext.h"
#include "platform/Result.h"

namespace veldmark {

// Reads each ticked slot's file once into the job's snapshots, for several boards' jobs to share:
// a file that shrank or cannot be read since the checks is found before any board is opened.
// shared: into memory shared read-only with child processes (the boards' workers), sealed before
// any of them starts. False after the message box the image writer would show.
bool TakeImageSnapshots(JobContext& context, bool shared = false);

// A snapshot a board's worker was handed: its bytes mapped from the parent's shared memory, or
// why they cannot be.
Result<void> OpenSharedSnapshot(ImageSnapshot& snapshot);

// The image file's length bytes, padded with erased bytes to whole program pieces; null after
// the message box the writer shows for a buffer it cannot have or a file it cannot read.
// With sha256 given, the file's digest is taken while it is read.
WorkBuffer ReadPaddedImage(JobDisplay& display, const std::string& path, std::uint32_t length,
                           const std::string& label, std::shared_future<std::string>* sha256);

}  // namespace veldmark
