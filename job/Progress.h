// Progress steps: the job's count goes up by one and the bar follows.
#pragma once

#include <cstdint>

#include "job/FlashJob.h"
#include "job/JobDisplay.h"

namespace veldmark {

inline constexpr int kProgressEmpty = 0;
inline constexpr int kProgressFull = 100;

// The status line of a job that reached its end, its warnings after it.
inline constexpr const char* kCompletionText = "完了...";

// The steps the execute command counts are the steps the worker makes; a change on one side is
// made on both. The image job's runner makes two fixed steps (capture, SPI boot files) and one
// more after the system data; the chip erase one every 16 of its 512 sectors; the SDK restore
// job's runner and chip erase 36 together; the SYS writer one per sector of blocks.
inline constexpr std::int32_t kImageJobFixedSteps = 2;
inline constexpr std::int32_t kChipEraseSectorsPerStep = 16;
inline constexpr std::int32_t kChipEraseSteps = 512 / kChipEraseSectorsPerStep;
inline constexpr std::int32_t kSystemDataUpdateSteps = 1;
inline constexpr std::int32_t kSdkRestoreFixedSteps = 36;

// progressCount + 1, then the bar at progressCount * 100 / progressTotal (truncating).
void StepProgress(FlashJob& job, JobDisplay& display);

}  // namespace veldmark
