/*
 * Winds a job down: StopsHere only records and shows the interruption, so its caller must still
 * reach EndJob.
 */
#include "job/JobContext.h"

#include "res/StringTable.h"

namespace veldmark {

void CloseBoard(JobContext& context) {
    if (context.job.deviceHandle > 0) {
        context.device.CloseIPDev(context.job.deviceHandle);
    }
    // Zero fails the test above, so closing again does not hand the library a stale handle.
    context.job.deviceHandle = 0;
}

bool StopsHere(JobContext& context) {
    if (!context.stopRequested || !context.stopRequested()) {
        return false;
    }
    context.outcome.interrupted = true;
    ShowError(context.display, ids::kJobInterrupted);
    return true;
}

void EndJob(JobContext& context) {
    CloseBoard(context);
    if (context.beforeUnlock) {
        context.beforeUnlock();
    }
    context.display.UnlockControls();
}

}  // namespace veldmark
