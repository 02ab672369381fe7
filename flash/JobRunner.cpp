/*
 * Closes the board if its handle is positive, zeroes the handle, then unlocks the controls.
 */
#include "flash/JobRunner.h"

namespace veldmark {

std::uint32_t JobThreadProc(JobContext& context) {
    FlashJob& job = context.job;
    if (job.deviceHandle > 0) {
        context.device.CloseIPDev(job.deviceHandle);
    }
    job.deviceHandle = 0;
    context.display.UnlockControls();
    return 0;
}

}  // namespace veldmark
