// Progress steps: the job's count goes up by one and the bar follows.
#pragma once

#include "job/FlashJob.h"
#include "job/JobDisplay.h"

namespace veldmark {

inline constexpr int kProgressEmpty = 0;
inline constexpr int kProgressFull = 100;

// progressCount + 1, then the bar at progressCount * 100 / progressTotal (truncating).
void StepProgress(FlashJob& job, JobDisplay& display);

}  // namespace veldmark
