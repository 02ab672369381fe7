#include "job/Progress.h"

#include <cstdint>

namespace veldmark {

void StepProgress(FlashJob& job, JobDisplay& display) {
    ++job.progressCount;
    if (job.progressTotal <= 0) {
        return;  // a job always has steps; without a total there is no position to show
    }
    const std::int64_t position =
        static_cast<std::int64_t>(job.progressCount) * kProgressFull / job.progressTotal;
    display.SetProgressPosition(static_cast<int>(position));
}

}  // namespace veldmark
